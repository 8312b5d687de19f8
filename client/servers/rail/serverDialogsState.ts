/** The server dialogs' one state each: created, invite, delete, and the owner's way into deleting. */
import { create } from 'zustand';
import { onSignOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';
import type { Server } from '../../core/records';

export interface InviteLink {
  code: string;
  slug: string | null;
}

export interface CreatedServer extends InviteLink {
  serverName: string;
}

export interface CopiedInvite extends InviteLink {
  /** Whether the link reached the clipboard when the dialog opened. */
  copied: boolean;
}

interface ServerDialogsState {
  created: CreatedServer | null;
  invite: CopiedInvite | null;
  /** The server the delete dialog was opened for; it acts on that one only. */
  deleting: Server | null;
  /** The server whose profile was opened. */
  profile: Server | null;
}

const closed = (): ServerDialogsState => ({ created: null, invite: null, deleting: null, profile: null });

export const useServerDialogsStore = create<ServerDialogsState>()(closed);

onSignOut(() => useServerDialogsStore.setState(closed()));

export const openServerCreatedDialog = (created: CreatedServer) => useServerDialogsStore.setState({ created });
export const openInviteDialog = (invite: CopiedInvite) => useServerDialogsStore.setState({ invite });
export const closeServerDialog = (which: keyof ServerDialogsState) => useServerDialogsStore.setState({ [which]: null });

/** The profile closes itself and hands its server to the delete dialog. */
export function openDeleteServerDialog(server: Server): void {
  useServerDialogsStore.setState({ profile: null, deleting: server });
}

/** Opens the profile of the active server; it keeps that server whatever becomes active later. */
export function openServerProfile(): void {
  const { servers, activeServerId } = useAppStore.getState();
  const profile = servers.find((s) => s.id === activeServerId);
  if (profile) useServerDialogsStore.setState({ profile });
}
