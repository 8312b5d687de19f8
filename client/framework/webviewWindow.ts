// Opening a new window with its own web view, by label. The page must be one of the app's own.
import type { BridgeCommandArgs } from './commands';
import { invoke } from './core';

type CreateOptions = BridgeCommandArgs['plugin:webview|create_webview_window']['options'];

/**
 * The new window's options as the command table gives them, but its label; the page is always named:
 * one of the embedded assets, relative, with an optional query ("whatsnew.html?version=...").
 * `backgroundColor` ("#rrggbb") is what the window shows until its page paints.
 */
export type WebviewWindowOptions = Omit<CreateOptions, 'label'> & { url: string };

export interface CreatedWindow {
  label: string;
}

/** Rejects (the window's creation error) when the label is taken or the window cannot be made. */
export async function createWebviewWindow(label: string, options: WebviewWindowOptions): Promise<CreatedWindow> {
  await invoke('plugin:webview|create_webview_window', { options: { ...options, label } });
  return { label };
}
