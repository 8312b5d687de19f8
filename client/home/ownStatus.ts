/** The account bar's words for the user's own state: the status labels and the one sub-line. */
import type { PresenceStatus } from '../core/types';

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
  screenIdentities: readonly string[];
  cameraIdentities: readonly string[];
}

/** A live screen share wins over the camera, and either over the tag and status. */
export function accountSubLine({ user, status, screenIdentities, cameraIdentities }: SubLineInput): SubLine {
  const mine = (ids: readonly string[]) => !!user && ids.includes(user.id);
  if (mine(screenIdentities)) return { kind: 'streaming', text: ' Показ экрана', title: 'Вы транслируете экран' };
  if (mine(cameraIdentities)) return { kind: 'camera', text: ' Камера включена', title: 'Камера включена' };
  const label = Object.prototype.hasOwnProperty.call(ownStatusLabels, status)
    ? ownStatusLabels[status as PresenceStatus]
    : 'В сети';
  return { kind: 'status', text: user ? `#${user.discriminator} · ${label}` : label };
}
