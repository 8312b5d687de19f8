/** The channel settings' rules: slow-mode choices, the working values and the changes a save sends. */
import type { Channel, ChannelType } from '../../core/records';

export const slowModeOptions = [0, 5, 10, 30, 60, 300, 900, 3600] as const;

/** Rounds halves up, so 90 s read as 2 min. */
const roundHalfUp = (value: number) => Math.floor(value + 0.5);

export function slowModeLabel(seconds: number): string {
  if (seconds === 0) return 'Выключен';
  if (seconds >= 3600) return `${roundHalfUp(seconds / 3600)} ч`;
  if (seconds >= 60) return `${roundHalfUp(seconds / 60)} мин`;
  return `${seconds} сек`;
}

/** The slow-mode choices, led by a current value that is not one of them. */
export function slowModeChoices(current: number): { value: number; label: string }[] {
  const known = (slowModeOptions as readonly number[]).includes(current);
  return [...(known ? [] : [current]), ...slowModeOptions].map((value) => ({ value, label: slowModeLabel(value) }));
}

export const RULES_TEXT_LIMIT = 65_536;
export const CHANNEL_TEXT_LIMIT = 1024;
export const DEFAULT_USER_LIMIT = 99;
export const MAX_USER_LIMIT = 999;

const noLimitGiven = (text: string) => {
  const value = Math.trunc(Number(text.trim()));
  return text.trim() === '' || !Number.isFinite(value) || value === 0;
};

/** The limit field's text after an entry: empty, 0 or not a number turns into 99 at once. */
export function userLimitEntry(text: string): string {
  return noLimitGiven(text) ? String(DEFAULT_USER_LIMIT) : text;
}

/** The limit field's text as a number: empty, 0 or not a number is 99; otherwise held within 1 to 999. */
export function normaliseUserLimit(text: string): number {
  if (noLimitGiven(text)) return DEFAULT_USER_LIMIT;
  return Math.min(MAX_USER_LIMIT, Math.max(1, Math.trunc(Number(text.trim()))));
}

export interface ChannelSettingsValues {
  name: string;
  text: string;
  slowMode: number;
  nsfw: boolean;
  isPrivate: boolean;
  roleIds: string[];
  cover: string;
  showWelcome: boolean;
  /** The limit field's text (never empty, 0 or not a number), held within 1 to 999 on save. */
  userLimit: string;
}

export function initialSettingsValues(channel: Channel): ChannelSettingsValues {
  const roleIds = channel.allowed_role_ids ?? [];
  return {
    name: channel.name,
    text: channel.topic ?? '',
    slowMode: channel.slowmode_seconds ?? 0,
    nsfw: channel.is_nsfw === true,
    isPrivate: roleIds.length > 0,
    roleIds: [...roleIds],
    cover: channel.cover_url ?? '',
    showWelcome: channel.welcome_enabled === true,
    userLimit: String(channel.user_limit ?? DEFAULT_USER_LIMIT),
  };
}

const sortedText = (ids: readonly string[]) => [...ids].sort();
const sameList = (a: readonly string[], b: readonly string[]) => a.length === b.length && a.every((x, i) => x === b[i]);

/** The fields that differ from the channel, or null when nothing does (or the name is blank). */
export function channelSettingsChanges(
  channel: Channel,
  values: ChannelSettingsValues,
): Record<string, unknown> | null {
  const name = values.name.trim();
  if (!name) return null;
  const type: ChannelType = channel.channel_type;
  const changes: Record<string, unknown> = {};
  if (name !== channel.name) changes.name = name;
  if (type !== 'category') {
    const text = values.text.trim();
    if (text !== (channel.topic ?? '')) changes.topic = text === '' ? null : text;
  }
  if (type === 'welcome') {
    const cover = values.cover.trim();
    if (cover !== (channel.cover_url ?? '')) changes.cover_url = cover === '' ? null : cover;
    if (values.showWelcome !== (channel.welcome_enabled === true)) changes.welcome_enabled = values.showWelcome;
  } else {
    const roles = sortedText(values.isPrivate ? values.roleIds : []);
    if (!sameList(sortedText(channel.allowed_role_ids ?? []), roles)) changes.allowed_role_ids = roles;
    if (type !== 'category') {
      if (values.slowMode !== (channel.slowmode_seconds ?? 0)) changes.slowmode_seconds = values.slowMode;
      if (values.nsfw !== (channel.is_nsfw === true)) changes.is_nsfw = values.nsfw;
    }
    if (type === 'voice') {
      const limit = normaliseUserLimit(values.userLimit);
      if (limit !== (channel.user_limit ?? DEFAULT_USER_LIMIT)) changes.user_limit = limit;
    }
  }
  return Object.keys(changes).length > 0 ? changes : null;
}

/** The rules text with a picture appended as markdown, on a line of its own. */
export function appendRulesImage(text: string, url: string): string {
  const gap = text !== '' && !text.endsWith('\n') ? '\n\n' : '';
  return `${text}${gap}![](${url})\n`;
}

export const deletableChannel = (type: ChannelType) => type !== 'welcome' && type !== 'rules';
