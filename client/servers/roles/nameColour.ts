/**
 * A member's name colour, by the two rules that the views use on purpose: the member list takes the
 * first coloured role in the member's own `role_ids` order (a role named "@everyone" included), and a
 * message's author line takes the highest coloured role by `position` (without "@everyone").
 */
import type { Member, Role } from '../../core/records';

/** The member list's colour: that of the first coloured role in `role_ids` order, or null. */
export function memberListColour(member: Member, roles: readonly Role[]): string | null {
  for (const id of member.role_ids ?? []) {
    const role = roles.find((r) => r.id === id);
    if (role?.color) return role.color;
  }
  return null;
}

/** The author line's colour: that of the highest coloured role the member holds, or none without a member. */
export function authorColour(member: Member | undefined, roles: readonly Role[]): string | undefined {
  if (!member) return undefined;
  const held = new Set(member.role_ids ?? []);
  return (
    roles
      .filter((r) => r.name !== '@everyone')
      .slice()
      .sort((a, b) => (b.position ?? 0) - (a.position ?? 0))
      .find((r) => held.has(r.id) && !!r.color)?.color ?? undefined
  );
}
