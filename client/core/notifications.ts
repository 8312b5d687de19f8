// Notification rules (modes, overrides, mutes), the message rule, and desktop notifications through
// the shell's notification plugin or the browser's own interface.
import { declareStore } from './declareStore';
import { isShell } from '../framework/global';
import { clockText, cutLine } from './format';
import { NOTICE_LIMIT } from './notices';
import { playSound } from './sounds';
import { loadMutes, loadNotificationMode, loadNotificationOverrides, readStorage, writeStorage } from './storage';
import type { NotificationMode } from './records';
import { removeUnreadChannel } from './realtime/unread';
import { readFeatureFeed } from './realtime/featureFeed';
import { useAppStore } from './store';

export type { NotificationMode };
export { isShell };

export const NOTIFICATION_MODE_KEY = 'zorvant_notification_mode';
export const SERVER_OVERRIDES_KEY = 'zorvant_server_notification_overrides';
export const CHANNEL_OVERRIDES_KEY = 'zorvant_channel_notification_overrides';
export const MUTES_KEY = 'zorvant_mutes';
export const SUPPRESS_MASS_MENTIONS_KEY = 'zorvant_suppress_mass_mentions';
export const MUTE_PRUNE_MS = 60_000;
export const NOTIFICATION_BODY_LIMIT = 140;

// ---------------------------------------------------------------------------------------------
// Permission and desktop notifications

let permissionAsked = false;
let permissionGranted = false;

export function resetNotificationPermissionForTests(): void {
  permissionAsked = false;
  permissionGranted = false;
}

async function askPermission(): Promise<boolean> {
  if (isShell()) {
    try {
      const notifier = await import('../framework/notification');
      if (await notifier.isPermissionGranted()) return true;
      return (await notifier.requestPermission()) === 'granted';
    } catch {
      return false;
    }
  }
  if (typeof Notification === 'undefined') return false;
  try {
    if (Notification.permission === 'granted') return true;
    if (Notification.permission === 'denied') return false;
    return (await Notification.requestPermission()) === 'granted';
  } catch {
    return false;
  }
}

/** Asks once per page life; callers meanwhile, and later, get the cached answer. */
export async function ensureNotificationPermission(): Promise<boolean> {
  if (permissionAsked) return permissionGranted;
  permissionAsked = true;
  permissionGranted = await askPermission();
  return permissionGranted;
}

export interface DesktopNotification {
  title: string;
  body: string;
  tag: string;
  /** Browser only: the shell's notifications carry no click back to the page. */
  onClick?: () => void;
}

export async function sendDesktopNotification(notification: DesktopNotification): Promise<void> {
  const n = { ...notification, title: cutLine(notification.title), body: cutLine(notification.body, NOTICE_LIMIT) };
  try {
    if (!(await ensureNotificationPermission())) return;
    if (isShell()) {
      // Title and body only, as plain text: the native notifier escapes the body for the freedesktop markup.
      const notifier = await import('../framework/notification');
      notifier.sendNotification({ title: n.title, body: n.body });
      return;
    }
    const shown = new Notification(n.title, { body: n.body, tag: n.tag });
    const onClick = n.onClick;
    if (onClick) {
      shown.onclick = () => {
        window.focus();
        onClick();
        shown.close();
      };
    }
  } catch {
    // A notification that cannot be shown is dropped; nothing is shown to the user.
  }
}

// ---------------------------------------------------------------------------------------------
// Rules state

export interface NotificationRulesState {
  notificationMode: NotificationMode;
  serverNotificationOverrides: Record<string, NotificationMode>;
  channelNotificationOverrides: Record<string, NotificationMode>;
  /** Id -> 0 (until turned on) or the end of the mute in ms since 1970; servers and channels share it. */
  mutes: Record<string, number>;
  suppressMassMentions: boolean;
}

export function readNotificationRules(now: number): NotificationRulesState {
  return {
    notificationMode: loadNotificationMode(NOTIFICATION_MODE_KEY, 'mentions'),
    serverNotificationOverrides: loadNotificationOverrides(SERVER_OVERRIDES_KEY),
    channelNotificationOverrides: loadNotificationOverrides(CHANNEL_OVERRIDES_KEY),
    mutes: loadMutes(MUTES_KEY, now),
    suppressMassMentions: readStorage(SUPPRESS_MASS_MENTIONS_KEY) !== 'false',
  };
}

function persist(key: keyof NotificationRulesState, state: NotificationRulesState): void {
  switch (key) {
    case 'notificationMode':
      return writeStorage(NOTIFICATION_MODE_KEY, state.notificationMode);
    case 'serverNotificationOverrides':
      return writeStorage(SERVER_OVERRIDES_KEY, JSON.stringify(state.serverNotificationOverrides));
    case 'channelNotificationOverrides':
      return writeStorage(CHANNEL_OVERRIDES_KEY, JSON.stringify(state.channelNotificationOverrides));
    case 'mutes':
      return writeStorage(MUTES_KEY, JSON.stringify(state.mutes));
    case 'suppressMassMentions':
      return writeStorage(SUPPRESS_MASS_MENTIONS_KEY, state.suppressMassMentions ? 'true' : 'false');
  }
}

export const notificationRules = declareStore<NotificationRulesState>('notificationRules', { signOut: 'kept' })(() =>
  readNotificationRules(Date.now()),
);

function update(patch: Partial<NotificationRulesState>): void {
  notificationRules.setState(patch);
  const state = notificationRules.getState();
  for (const key of Object.keys(patch) as (keyof NotificationRulesState)[]) persist(key, state);
}

/**
 * Loads the rules from storage, writes them back whole (dropping invalid and expired entries) and
 * prunes expired mutes every minute. Returns the stop function of the root view's end.
 */
export function startNotificationRules(): () => void {
  const loaded = readNotificationRules(Date.now());
  notificationRules.setState(loaded, true);
  for (const key of Object.keys(loaded) as (keyof NotificationRulesState)[]) persist(key, loaded);
  const timer = setInterval(() => {
    const mutes = notificationRules.getState().mutes;
    const now = Date.now();
    const kept = Object.fromEntries(Object.entries(mutes).filter(([, until]) => until === 0 || until > now));
    if (Object.keys(kept).length !== Object.keys(mutes).length) update({ mutes: kept });
  }, MUTE_PRUNE_MS);
  return () => clearInterval(timer);
}

// ---------------------------------------------------------------------------------------------
// What the rules read from the rest of the client

export interface NotificationChannel {
  id: string;
  server_id: string;
  name: string;
}

export interface NotificationEnvironment {
  user: { id: string; username: string } | null;
  /** The status the user chose, not the one idle detection derives. */
  presenceStatus: string;
  /** The active server's channels: the only channels whose server is known. */
  channels: NotificationChannel[];
  /** The user's role ids in the active server. */
  myRoleIds: string[];
  activeServerId: string | null;
  activeChannelId: string | null;
  setActiveChannelId(channelId: string): void;
}

/** The application's stores as they are now. */
export function readNotificationEnvironment(): NotificationEnvironment {
  const app = useAppStore.getState();
  const { channels, serverMembers } = readFeatureFeed();
  const own = app.user ? serverMembers.find((m) => m.user_id === app.user?.id) : undefined;
  return {
    user: app.user,
    presenceStatus: app.presenceStatus,
    channels,
    myRoleIds: own?.role_ids ?? [],
    activeServerId: app.activeServerId,
    activeChannelId: app.activeChannelId,
    setActiveChannelId: app.setActiveChannelId,
  };
}

let environment: () => NotificationEnvironment = readNotificationEnvironment;

/** Replaces where the rules read the rest of the client from; null restores the stores. */
export function setNotificationEnvironment(reader: (() => NotificationEnvironment) | null): void {
  environment = reader ?? readNotificationEnvironment;
}

// ---------------------------------------------------------------------------------------------
// Mutes

export const mutePresets: ReadonlyArray<{ label: string; ms: number }> = [
  { label: 'На 15 минут', ms: 900_000 },
  { label: 'На 1 час', ms: 3_600_000 },
  { label: 'На 3 часа', ms: 10_800_000 },
  { label: 'На 8 часов', ms: 28_800_000 },
  { label: 'На 24 часа', ms: 86_400_000 },
  { label: 'До включения', ms: 0 },
];

export interface MuteMenuTarget {
  x: number;
  y: number;
  id: string;
  kind: 'server' | 'channel';
}

function mutedIn(mutes: Record<string, number>, id: string | null | undefined, now: number): boolean {
  if (!id || !Object.prototype.hasOwnProperty.call(mutes, id)) return false;
  const until = mutes[id];
  return until === 0 || until > now;
}

function serverOf(channelId: string, env: NotificationEnvironment): string | undefined {
  return env.channels.find((c) => c.id === channelId)?.server_id;
}

export function isMuted(id: string | null | undefined): boolean {
  return mutedIn(notificationRules.getState().mutes, id, Date.now());
}

export function isChannelMuted(channelId: string): boolean {
  return isMuted(channelId) || isMuted(serverOf(channelId, environment()));
}

export function muteLabel(id: string | null | undefined): string | null {
  if (!isMuted(id)) return null;
  const until = notificationRules.getState().mutes[id as string];
  if (until === 0) return 'до включения';
  return `до ${clockText(new Date(until))}`;
}

export function setMute(id: string, ms: number | null | undefined): void {
  const mutes = { ...notificationRules.getState().mutes };
  if (ms === null || ms === undefined) delete mutes[id];
  else mutes[id] = ms === 0 ? 0 : Date.now() + ms;
  update({ mutes });
}

export interface MuteMenuItem {
  label: string;
  icon: 'bell' | 'bell-off';
  run: () => void;
}

/** The mute menu's items for a server or channel id. */
export function muteMenuItems(id: string): MuteMenuItem[] {
  const label = muteLabel(id);
  if (label !== null) return [{ label: `Снять заглушение (${label})`, icon: 'bell', run: () => setMute(id, null) }];
  return mutePresets.map((p) => ({ label: p.label, icon: 'bell-off', run: () => setMute(id, p.ms) }));
}

// ---------------------------------------------------------------------------------------------
// Modes

export function nextNotificationMode(mode: string): NotificationMode {
  if (mode === 'all') return 'mentions';
  if (mode === 'mentions') return 'none';
  return 'all';
}

export function notificationModeLabel(mode: string): string {
  if (mode === 'all') return 'все';
  if (mode === 'mentions') return 'упоминания';
  return 'ничего';
}

function modeFor(channelId: string, rules: NotificationRulesState, env: NotificationEnvironment): NotificationMode {
  const own = rules.channelNotificationOverrides[channelId];
  if (own) return own;
  const serverId = serverOf(channelId, env);
  const inherited = serverId ? rules.serverNotificationOverrides[serverId] : undefined;
  return inherited ?? rules.notificationMode;
}

export function notificationModeFor(channelId: string): NotificationMode {
  return modeFor(channelId, notificationRules.getState(), environment());
}

export function setGlobalNotificationMode(mode: NotificationMode): void {
  update({ notificationMode: mode });
  if (mode !== 'none') void ensureNotificationPermission();
}

export function setSuppressMassMentions(on: boolean): void {
  update({ suppressMassMentions: on });
}

export function cycleServerNotificationMode(): void {
  const serverId = environment().activeServerId;
  if (!serverId) return;
  const rules = notificationRules.getState();
  const current = rules.serverNotificationOverrides[serverId] ?? rules.notificationMode;
  update({
    serverNotificationOverrides: { ...rules.serverNotificationOverrides, [serverId]: nextNotificationMode(current) },
  });
}

export function cycleChannelNotificationMode(): void {
  const env = environment();
  const channelId = env.activeChannelId;
  if (!channelId) return;
  const rules = notificationRules.getState();
  const current = rules.channelNotificationOverrides[channelId] ?? modeFor(channelId, rules, env);
  update({
    channelNotificationOverrides: { ...rules.channelNotificationOverrides, [channelId]: nextNotificationMode(current) },
  });
}

// ---------------------------------------------------------------------------------------------
// The message rule

export interface RuleMessage {
  author_id: string;
  channel_id: string;
  content: string;
  attachments?: unknown[] | null;
}

const SILENT = /^@silent\s+/i;

export function isSilent(text: string): boolean {
  return SILENT.test(text);
}

export function stripSilent(text: string): string {
  return text.replace(SILENT, '');
}

function mentions(message: RuleMessage, env: NotificationEnvironment, suppressMass: boolean): boolean {
  const user = env.user;
  if (!user) return false;
  const content = String(message.content ?? '').toLowerCase();
  if (user.id && content.includes(`<@${user.id.toLowerCase()}>`)) return true;
  // An empty name would make every "@" a mention.
  if (user.username && content.includes(`@${user.username.toLowerCase()}`)) return true;
  if (env.myRoleIds.some((role) => content.includes(`<@&${role.toLowerCase()}>`))) return true;
  return !suppressMass && (content.includes('@everyone') || content.includes('@here'));
}

export function mentionsMe(message: RuleMessage): boolean {
  return mentions(message, environment(), notificationRules.getState().suppressMassMentions);
}

export interface PlannedNotification {
  sound: 'mention' | 'message';
  title: string;
  body: string;
  tag: string;
}

/** The rule itself: null when the message stays quiet, else what to play and show. */
export function planMessageNotification(
  message: RuleMessage,
  env: NotificationEnvironment,
  rules: NotificationRulesState,
  now: number,
): PlannedNotification | null {
  // Until the user is loaded its own messages cannot be told apart, so nothing is announced.
  if (!env.user || message.author_id === env.user.id) return null;
  if (env.presenceStatus === 'dnd') return null;
  const content = String(message.content ?? '');
  if (isSilent(content)) return null;
  const serverId = serverOf(message.channel_id, env);
  if (mutedIn(rules.mutes, message.channel_id, now) || mutedIn(rules.mutes, serverId, now)) return null;
  const mode = modeFor(message.channel_id, rules, env);
  const mentioned = mentions(message, env, rules.suppressMassMentions);
  if (mode === 'none' || (mode === 'mentions' && !mentioned)) return null;

  const channel = env.channels.find((c) => c.id === message.channel_id);
  let body = content.slice(0, NOTIFICATION_BODY_LIMIT);
  if (content === '') body = (message.attachments?.length ?? 0) > 0 ? 'Прислал вложение' : 'Новое сообщение';
  return {
    sound: mentioned ? 'mention' : 'message',
    title: channel ? `#${cutLine(channel.name)}` : 'Новое сообщение',
    body,
    tag: `zorvant:${message.channel_id}`,
  };
}

export async function notifyOnMessage(message: RuleMessage): Promise<void> {
  const env = environment();
  const plan = planMessageNotification(message, env, notificationRules.getState(), Date.now());
  if (!plan) return;
  // The sound goes first, so it plays even where desktop notifications are refused.
  playSound(plan.sound);
  const channelId = message.channel_id;
  await sendDesktopNotification({
    title: plan.title,
    body: plan.body,
    tag: plan.tag,
    onClick: () => {
      environment().setActiveChannelId(channelId);
      removeUnreadChannel(channelId);
    },
  });
}
