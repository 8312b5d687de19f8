/** The page's answers to the shell's events, the running version, and showing the window once ready. */
import { isShell } from '../framework/global';
import { isPresenceStatus, removeStorage } from '../core/storage';
import { isPageReady, useLoadStore } from '../core/session/session';
import { useAppStore } from '../core/store';
import { useShellStore } from './shellSideState';
import { endVoiceSession, VOICE_CHANNEL_KEY } from '../voice/voiceSession';

const EDITABLE = "input, textarea, [contenteditable='true']";
/** The query item with which the shell loads its window's page again, and why: `crashed` or `replaced`. */
export const RESTORED_QUERY_ITEM = 'restored';

/** Keeps the web view's own menu for text fields only. */
export function blockDefaultContextMenu(event: MouseEvent): void {
  const target = event.target;
  if (target instanceof Element && target.closest(EDITABLE)) return;
  event.preventDefault();
}

/** The window went into the tray: stop a native share and leave voice, quietly. */
export function handleWindowClosing(): void {
  void import('../framework/core').then(({ invoke }) => invoke('stop_native_screen_share')).catch(() => {});
  void endVoiceSession();
  removeStorage(VOICE_CHANNEL_KEY);
}

export function handlePresenceStatus(payload: unknown): void {
  if (isPresenceStatus(payload)) useAppStore.getState().setPresenceStatus(payload);
}

// Seldom needed: a failure of the share's helper and its notices come as a chunk of their own.
export function handleScreenShareFailed(payload: unknown): void {
  void import('./screenShareFailed').then(
    (m) => m.reportScreenShareFailure(payload),
    () => {},
  );
}

/** The context-menu listener and the three event subscriptions of the root view. Returns the stop. */
export function startShellEvents(): () => void {
  if (!isShell()) return () => {};
  // Seldom needed: the notice of a page that the shell loaded again comes as a chunk of its own.
  if (new URLSearchParams(window.location.search).has(RESTORED_QUERY_ITEM))
    void import('./restoredPage').then(
      (m) => m.reportRestoredPage(RESTORED_QUERY_ITEM),
      () => {},
    );
  document.addEventListener('contextmenu', blockDefaultContextMenu);
  let stopped = false;
  const unlisteners: Array<() => unknown> = [];
  void import('../framework/event')
    .then(({ subscribeEvent, ShellEvents }) =>
      Promise.all(
        (
          [
            [ShellEvents.windowClosing, handleWindowClosing],
            [ShellEvents.presenceStatus, handlePresenceStatus],
            ['zorvant://screenshare-failed', handleScreenShareFailed],
          ] as const
        ).map(([event, handler]) =>
          subscribeEvent<unknown>(event, handler).then(
            (unlisten) => (stopped ? void unlisten() : void unlisteners.push(unlisten)),
            () => {},
          ),
        ),
      ),
    )
    .catch(() => {});
  return () => {
    stopped = true;
    document.removeEventListener('contextmenu', blockDefaultContextMenu);
    for (const unlisten of unlisteners.splice(0)) void unlisten();
  };
}

/** Asks the shell for the version once; a failure leaves it empty. */
export function loadClientVersion(): void {
  if (!isShell()) return;
  void import('../framework/app')
    .then(({ getAppVersion }) => getAppVersion())
    .then((version) => {
      if (typeof version === 'string') useShellStore.setState({ clientVersion: version });
    })
    .catch(() => {});
}

/**
 * Tells the shell the page's background in the theme it draws now (the root's `--body-bg`), so that
 * the window shows that colour wherever the page has not painted, also at the next start.
 */
export function shareWindowBackground(): void {
  if (!isShell()) return;
  const color = getComputedStyle(document.documentElement).getPropertyValue('--body-bg').trim();
  if (!/^#[0-9a-f]{6}$/i.test(color)) return;
  void import('../framework/window').then((m) => m.setOwnWindowBackground(color)).catch(() => {});
}

// The page's window module, fetched as the page starts: once the page is ready, the show is asked
// for in that same task instead of after an import.
let showOwn: (() => Promise<void>) | null = null;
let windowModule: Promise<() => Promise<void>> | null = null;

function loadWindowModule(): Promise<() => Promise<void>> {
  windowModule ??= import('../framework/window').then(
    (module) => (showOwn = module.showOwnWindow),
    (error: unknown) => {
      windowModule = null;
      throw error;
    },
  );
  return windowModule;
}

if (isShell()) void loadWindowModule().catch(() => {});

/** Shows the page's own window; a failure is ignored. */
export function showMainWindow(): void {
  if (!isShell()) return;
  if (showOwn) void showOwn().catch(() => {});
  else
    void loadWindowModule()
      .then((show) => show())
      .catch(() => {});
}

/** Whether the page has asked for its window: it does so once. */
export const windowShown = { current: false };

/**
 * Shows the main window the first time the page is ready, as soon as the stores say so, so that
 * the native show runs while the view that follows renders. `shown` outlives the subscription:
 * the page never shows the window twice. Returns the stop.
 */
export function showMainWindowWhenReady(shown: { current: boolean }): () => void {
  if (shown.current) return () => {};
  const stop = () => stops.forEach((unsubscribe) => unsubscribe());
  // Once shown, the page listens no more: every later store write would only meet the flag.
  const check = () => {
    if (shown.current || !isPageReady()) return;
    shown.current = true;
    stop();
    // For the start-up benchmark: when the page was ready and asked for its window.
    performance.mark('zorvant:ready');
    showMainWindow();
  };
  const stops = [useAppStore.subscribe(check), useLoadStore.subscribe(check)];
  check();
  return stop;
}
