// Ending or restarting the program.
import { invoke } from './core';

/** Ends the process and starts it again; resolves only if the restart could not begin. */
export const relaunch = (): Promise<void> => invoke<void>('plugin:process|restart');
export const restartApp = relaunch;

export const exit = (code = 0): Promise<void> => invoke<void>('plugin:process|exit', { code });
