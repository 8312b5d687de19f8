// The running application's identity.
import { invoke } from './core';

export const getVersion = (): Promise<string> => invoke<string>('plugin:app|version');
export const getName = (): Promise<string> => invoke<string>('plugin:app|name');
export const getIdentifier = (): Promise<string> => invoke<string>('plugin:app|identifier');

export const getAppVersion = getVersion;
