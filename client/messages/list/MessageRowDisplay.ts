/** How a user id shows beside a message, and the lookups the message markdown resolves through. */
import { cutLine } from '../../core/format';
import type { User, Member, Role, ServerEmoji } from '../../core/records';
import type { MarkdownOptions, MentionRecord } from '../../core/markdown';
import { authorColour } from '../../servers/roles/nameColour';
import { resolveRoleMention } from '../../servers/roles/permissions';
import { lookupServerEmoji } from '../../servers/profile/serverEmoji';

export interface AuthorDisplay {
  name: string;
  avatarUrl: string | null;
  frameUrl: string | null;
  nameplateUrl: string | null;
  serverTag: string | null;
  serverTagIconUrl: string | null;
  serverTagId: string | null;
  color?: string;
  verified: boolean;
}

export interface DisplayContext {
  user: User | null;
  members: readonly Member[];
  roles: readonly Role[];
}

const str = (value: unknown): string | null => (typeof value === 'string' && value !== '' ? value : null);

export function authorDisplay(userId: string, { user, members, roles }: DisplayContext): AuthorDisplay {
  const member = members.find((m) => m.user_id === userId);
  const color = authorColour(member, roles);
  const look = (source: Record<string, unknown>, name: string, verified: boolean): AuthorDisplay => ({
    name,
    avatarUrl: str(source.avatar_url),
    frameUrl: str(source.avatar_frame_url),
    nameplateUrl: str(source.profile_background_url),
    serverTag: str(source.server_tag),
    serverTagIconUrl: str(source.server_tag_icon_url),
    serverTagId: str(source.server_tag_id),
    color,
    verified,
  });
  if (user && user.id === userId) {
    return look(user as unknown as Record<string, unknown>, cutLine(user.username ?? ''), user.verified === true);
  }
  if (member) return look(member, cutLine(member.username ?? ''), member.verified === true);
  return {
    name: 'Участник',
    avatarUrl: null,
    frameUrl: null,
    nameplateUrl: null,
    serverTag: null,
    serverTagIconUrl: null,
    serverTagId: null,
    verified: false,
  };
}

/** The renderer's lookups over the active server's members, roles and emoji. */
export function messageResolvers(context: DisplayContext, emojis: readonly ServerEmoji[] = []): MarkdownOptions {
  return {
    resolveMention: (id) => {
      if (context.user && context.user.id.toLowerCase() === id) return context.user.username;
      const member = context.members.find((m) => m.user_id.toLowerCase() === id);
      return member ? member.nickname || member.username || null : null;
    },
    resolveRoleMention: (id): MentionRecord | null => resolveRoleMention(context.roles, id),
    resolveEmoji: (name) => lookupServerEmoji(emojis, name),
    compactImages: true,
  };
}
