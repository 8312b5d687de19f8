/** Who a group conversation's friends field names. */
import type { Friend } from '../../core/records';

export const GROUP_DM_MAX_MEMBERS = 9;
export const GROUP_DM_TITLE_LIMIT = 64;

/**
 * The friends, in the friends list's order, named in the comma-separated text by their name or
 * their name with "#" and the tag, letter case ignored; at most nine.
 */
export function pickGroupMembers(friends: readonly Friend[], text: string): Friend[] {
  const entries = new Set(
    text
      .split(',')
      .map((entry) => entry.trim().toLowerCase())
      .filter((entry) => entry !== ''),
  );
  return friends
    .filter((friend) => {
      const name = friend.username.toLowerCase();
      return entries.has(name) || entries.has(`${name}#${friend.discriminator}`);
    })
    .slice(0, GROUP_DM_MAX_MEMBERS);
}
