/** The server dialogs' kinds in the overlay store: created, invite, delete, and the owner's way into deleting. */
import { openOverlay, openOverlayInstead, type OverlayKind } from '../../core/overlays';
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

declare module '../../core/overlays' {
  interface OverlayKinds {
    serverCreated: CreatedServer;
    serverInvite: CopiedInvite;
    /** The server the delete dialog was opened for; it acts on that one only. */
    serverDelete: Server;
    /** The server whose profile was opened. */
    serverProfile: Server;
  }
}

/** The kinds that the server dialogs' host draws. */
export const serverDialogKinds: readonly OverlayKind[] = [
  'serverCreated',
  'serverInvite',
  'serverDelete',
  'serverProfile',
];

export const openServerCreatedDialog = (created: CreatedServer) => openOverlay('serverCreated', created);
export const openInviteDialog = (invite: CopiedInvite) => openOverlay('serverInvite', invite);

/** The profile closes itself and hands its server to the delete dialog. */
export function openDeleteServerDialog(server: Server): void {
  openOverlayInstead(['serverProfile'], 'serverDelete', server);
}

/** Opens the profile of the active server; it keeps that server whatever becomes active later. */
export function openServerProfile(): void {
  const { servers, activeServerId } = useAppStore.getState();
  const profile = servers.find((s) => s.id === activeServerId);
  if (profile) openOverlay('serverProfile', profile);
}
