// Desktop notifications through the shell.
import { invoke } from './core';

export type NotificationPermission = 'granted' | 'denied' | 'default';

export interface NotificationOptions {
  title: string;
  body?: string;
}

export async function isPermissionGranted(): Promise<boolean> {
  return (await invoke<unknown>('plugin:notification|is_permission_granted')) === true;
}

export async function requestPermission(): Promise<NotificationPermission> {
  const answer = await invoke<unknown>('plugin:notification|request_permission');
  return answer === 'granted' || answer === 'denied' ? answer : 'default';
}

/** Fire and forget: a failure to show is not the page's to handle. */
export function sendNotification(options: NotificationOptions | string): void {
  const value = typeof options === 'string' ? { title: options } : options;
  invoke('plugin:notification|notify', { options: { title: value.title, body: value.body ?? '' } }).catch(() => {});
}
