import { startLoaded } from './core/session/startAtLoad';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/styles.css';
import { App } from './core/app/App';
import { applyTheme, useAppStore } from './core/store';
import { showMainWindowWhenReady, windowShown } from './shell/shellEvents';

// The stored theme before the first frame, so the page never paints in the other one first.
applyTheme(useAppStore.getState().themeMode);

// The window is asked for in the store change that makes the page ready, before the view renders.
showMainWindowWhenReady(windowShown);
void startLoaded.then(() =>
  createRoot(document.getElementById('root')!).render(
    <StrictMode>
      <App />
    </StrictMode>,
  ),
);
