/**
 * What the shell side needs of voice, registered by the voice feature: the shell's events leave voice
 * and stop a share, and an update asks first while a call runs. Until voice registers, nobody is in a call.
 */
export interface ShellVoiceHooks {
  /** Whether the user is in a voice channel now. */
  inCall(): boolean;
  /**
   * The window was closed: disconnect the room client if there is one, set the joined channel to none
   * and muted and deafened to false, without a sound or a notice.
   */
  leaveOnWindowClose(): void;
  /** The native helper failed: stop the page's own screen share, without a sound. */
  stopScreenShare(): void;
}

const idle: ShellVoiceHooks = { inCall: () => false, leaveOnWindowClose: () => {}, stopScreenShare: () => {} };
let hooks: ShellVoiceHooks = idle;

/** Returns the function that takes the registration back. */
export function registerShellVoiceHooks(next: ShellVoiceHooks): () => void {
  hooks = next;
  return () => {
    if (hooks === next) hooks = idle;
  };
}

export function shellVoice(): ShellVoiceHooks {
  return hooks;
}
