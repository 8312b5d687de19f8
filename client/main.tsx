import './core/session/startAtLoad';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/styles.css';
import { App } from './core/app/App';
import { applyTheme, useAppStore } from './core/store';

// The stored theme before the first frame, so the page never paints in the other one first.
applyTheme(useAppStore.getState().themeMode);

createRoot(document.getElementById('root')!).render(
  <StrictMode>
    <App />
  </StrictMode>,
);
