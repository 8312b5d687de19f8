/** The account bar's words for the user's own state: the status labels and the one sub-line. */
import type { PresenceStatus } from '../../core/records';

export const ownStatusLabels: Record<PresenceStatus, string> = {
  online: 'В сети',
  idle: 'Отошёл',
  dnd: 'Не беспокоить',
  offline: 'Невидимый',
};

export type SubLine =
  | { kind: 'streaming'; text: ' Показ экрана'; title: 'Вы транслируете экран' }
  | { kind: 'camera'; text: ' Камера включена'; title: 'Камера включена' }
  | { kind: 'status'; text: string };

export interface SubLineInput {
  user: { id: string; discriminator: string } | null;
  status: string;
  /** Identities of the live screen-share tiles and camera tiles. */
  screenIdentities: readonly string[];
  cameraIdentities: readonly string[];
}

/** Whether one of the tiles is the user's own. */
export const ownTile = (userId: string | null | undefined, identities: readonly string[]) =>
  !!userId && identities.includes(userId);

/** A live screen share wins over the camera, and either over the tag and status. */
export function accountSubLine({ user, status, screenIdentities, cameraIdentities }: SubLineInput): SubLine {
  if (ownTile(user?.id, screenIdentities))
    return { kind: 'streaming', text: ' Показ экрана', title: 'Вы транслируете экран' };
  if (ownTile(user?.id, cameraIdentities))
    return { kind: 'camera', text: ' Камера включена', title: 'Камера включена' };
  const label = Object.prototype.hasOwnProperty.call(ownStatusLabels, status)
    ? ownStatusLabels[status as PresenceStatus]
    : 'В сети';
  return { kind: 'status', text: user ? `#${user.discriminator} · ${label}` : label };
}
