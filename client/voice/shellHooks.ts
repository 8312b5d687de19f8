/**
 * What the shell's events need of voice, in the shape the page's shell side registers: whether a
 * call runs, leaving quietly when the window closes, and ending a share whose helper failed.
 */
import { stopScreenShareAfterFailure } from './screenShareSession';
import { endVoiceSession, useVoiceStore } from './voiceSession';

export const voiceShellHooks = {
  inCall: (): boolean => useVoiceStore.getState().joinedVoiceChannelId !== null,
  leaveOnWindowClose: (): void => void endVoiceSession(),
  stopScreenShare: (): void => void stopScreenShareAfterFailure(),
};
