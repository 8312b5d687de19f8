import { startLoaded } from './core/session/startAtLoad';
import { StrictMode } from 'react';
import { createRoot } from 'react-dom/client';
import './styles/styles.css';
import { App, firstScreenLoaded } from './app/App';
import { ErrorBoundary, reportViewError } from './core/ui/ErrorBoundary';
import { applyTheme, useAppStore } from './core/store';
import { showMainWindowWhenReady, windowShown } from './shell/shellEvents';

// The stored theme before the first frame, so the page never paints in the other one first.
applyTheme(useAppStore.getState().themeMode);

// A stored session's window is asked for in the store change that makes the page ready, before the
// view renders; without one, the shell side asks once the first view is drawn.
if (useAppStore.getState().session) showMainWindowWhenReady(windowShown);
// A view's failure is logged by its boundary, without the error's text (it may quote data).
void Promise.all([startLoaded, firstScreenLoaded]).then(() =>
  createRoot(document.getElementById('root')!, {
    onCaughtError: () => undefined,
    onUncaughtError: (error) => reportViewError('page', error),
  }).render(
    <StrictMode>
      <ErrorBoundary name="root">
        <App />
      </ErrorBoundary>
    </StrictMode>,
  ),
);
