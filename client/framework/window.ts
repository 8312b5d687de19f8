// A handle on the calling page's own window. The native side acts on the window of the page that
// calls, never on one that a page names.
import { invoke } from './core';
import { listen, type ShellEvent, type UnlistenFn } from './event';

export interface ShellWindow {
  show(): Promise<void>;
  close(): Promise<void>;
  setFocus(): Promise<void>;
  center(): Promise<void>;
  setAlwaysOnTop(onTop: boolean): Promise<void>;
  setFullscreen(fullscreen: boolean): Promise<void>;
  isVisible(): Promise<boolean>;
  /** The colour ("#rrggbb") the window shows where the page has not painted; the shell keeps it for the next start. */
  setBackgroundColor(color: string): Promise<void>;
  listen<T = unknown>(event: string, handler: (event: ShellEvent<T>) => void): Promise<UnlistenFn>;
}

const current: ShellWindow = Object.freeze({
  show: () => invoke<void>('plugin:window|show'),
  close: () => invoke<void>('plugin:window|close'),
  setFocus: () => invoke<void>('plugin:window|set_focus'),
  center: () => invoke<void>('plugin:window|center'),
  setAlwaysOnTop: (onTop: boolean) => invoke<void>('plugin:window|set_always_on_top', { value: onTop }),
  setFullscreen: (fullscreen: boolean) => invoke<void>('plugin:window|set_fullscreen', { value: fullscreen }),
  isVisible: () => invoke<boolean>('plugin:window|is_visible'),
  setBackgroundColor: (color: string) => invoke<void>('plugin:webview|set_webview_background_color', { color }),
  listen,
});

export function getCurrentWindow(): ShellWindow {
  return current;
}

/** Shows the page's own window; neither focuses nor restores it. */
export const showOwnWindow = (): Promise<void> => current.show();
/** Asks to close the page's own window (the main window hides into the tray instead). */
export const closeOwnWindow = (): Promise<void> => current.close();
export const setOwnWindowFullscreen = (fullscreen: boolean): Promise<void> => current.setFullscreen(fullscreen);
export const setOwnWindowBackground = (color: string): Promise<void> => current.setBackgroundColor(color);
