// Opening a new window with its own web view, by label. The page must be one of the app's own.
import { invoke } from './core';

export interface WebviewWindowOptions {
  /** A page of the embedded assets, relative, with an optional query: "whatsnew.html?version=...". */
  url: string;
  title?: string;
  width?: number;
  height?: number;
  resizable?: boolean;
  center?: boolean;
  alwaysOnTop?: boolean;
  /** "#rrggbb": what the window shows until its page paints. */
  backgroundColor?: string;
}

export interface CreatedWindow {
  label: string;
}

/** Rejects (the window's creation error) when the label is taken or the window cannot be made. */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<CreatedWindow> {
  await invoke('plugin:webview|create_webview_window', { options: { ...options, label } });
  return { label };
}
