/** How the member list groups, names and colours the active server's members. */
import { cutLine } from '../../core/format';
import type { Presence } from '../../core/realtime/realtimeState';
import type { PresenceStatus, Member, Role } from '../../core/records';
import { memberListColour } from '../roles/nameColour';
import { orderedRoles } from '../roles/permissions';

export interface MemberDisplay {
  /** `username#discriminator`. */
  name: string;
  avatarUrl: string | null;
  frameUrl: string | null;
  nameplateUrl: string | null;
  serverTag: string | null;
  serverTagIconUrl: string | null;
  serverTagId: string | null;
  color: string | null;
  verified: boolean;
  voiceState: 'Server deafened' | 'Server muted' | null;
}

export interface MemberGroup {
  /** None for the group of members without a role. */
  role: Role | null;
  members: Member[];
}

/** The name colour is that of the first coloured role in the member's own `role_ids` order. */
export function memberDisplay(member: Member, roles: readonly Role[]): MemberDisplay {
  const color = memberListColour(member, roles);
  return {
    name: `${cutLine(member.username ?? '')}#${cutLine(member.discriminator ?? '', 16)}`,
    avatarUrl: member.avatar_url ?? null,
    frameUrl: member.avatar_frame_url ?? null,
    nameplateUrl: member.profile_background_url ?? null,
    serverTag: member.server_tag ?? null,
    serverTagIconUrl: member.server_tag_icon_url ?? null,
    serverTagId: member.server_tag_id ?? null,
    color,
    verified: member.verified === true,
    voiceState: member.server_deafened ? 'Server deafened' : member.server_muted ? 'Server muted' : null,
  };
}

/**
 * One group per role the user sees, highest first, and the role-less group last; each member goes
 * under the highest role it holds (the first listed of equal ones). Empty groups are dropped and
 * members keep the service's order.
 */
export function memberGroups(members: readonly Member[], roles: readonly Role[]): MemberGroup[] {
  const ordered = orderedRoles(roles);
  const groups: MemberGroup[] = ordered.map((role) => ({ role, members: [] }));
  const rest: MemberGroup = { role: null, members: [] };
  for (const member of members) {
    // `ordered` runs highest first, ties in their listed order: the first role held is the one.
    const held = new Set(member.role_ids ?? []);
    const best = ordered.findIndex((role) => held.has(role.id));
    (best < 0 ? rest : groups[best]).members.push(member);
  }
  return [...groups, rest].filter((group) => group.members.length > 0);
}

/** The own row shows the chosen status; anyone else the feed's, else offline. */
export function rowStatus(
  userId: string,
  currentUserId: string | undefined,
  currentPresence: PresenceStatus,
  presences: Readonly<Record<string, Presence>>,
): string {
  if (userId === currentUserId) return currentPresence;
  return presences[userId]?.status || 'offline';
}

export interface ActivityLine {
  activity: { text: string; title: string } | null;
  voiceState: string | null;
}

/** The row's activity line, or null when there is nothing to show. */
export function activityLine(presence: Presence | undefined, voiceState: string | null): ActivityLine | null {
  let activity: ActivityLine['activity'] = null;
  if (presence?.streaming) activity = { text: 'Трансляция', title: 'Демонстрация экрана' };
  else if (presence?.activityName) activity = { text: presence.activityName, title: `Играет ${presence.activityName}` };
  if (!activity && !voiceState) return null;
  return { activity, voiceState };
}
