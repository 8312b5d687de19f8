/**
 * The user profile dialog's state and operations: opening a profile, writing to its user, a friend
 * request, the private notes, and which of the dialog's blocks a profile shows.
 */
import { ApiError, api, errorText } from '../../core/api';
import { readForAccount, writeForAccount } from '../../core/session/accountStorage';
import { setNotice, showNotice } from '../../core/notices';
import { DROPPED, LatestAnswer, sessionToken, sessionTurn } from '../../core/sessionRequest';
import { useAppStore } from '../../core/store';
import type { Zone } from '../../core/records';
import { disarmModeration } from '../../servers/members/moderation';
import { Permission, permitted } from '../../servers/roles/permissions';
import { openDmWith } from '../conversations/conversations';
import { useFriendsStore } from '../friends/friends';
import { closeOverlay, openOverlay } from '../../core/overlays';

export const USER_NOTES_KEY = 'zorvant_user_notes';
export const NOTE_LIMIT = 512;
export const NOT_A_FRIEND = 'Написать можно только другу — сначала добавьте в друзья';

const opens = new LatestAnswer();

/** Loads a profile (without the token) and shows it; of two openings the later one wins. */
export async function openUserProfile(userId: string): Promise<void> {
  const open = opens.begin();
  try {
    const profile = await api.userProfile(userId);
    if (!open.current()) return;
    openOverlay('userProfile', profile);
  } catch (error) {
    if (open.current()) setNotice(errorText(error, 'Не удалось открыть профиль'));
  }
}

/** Closes the dialog; an armed kick or ban goes with it. */
export function closeUserProfile(): void {
  opens.drop();
  disarmModeration();
  closeOverlay('userProfile');
}

/** Opens the conversation with the user and goes home; only a friend can be written to. */
export async function messageFromProfile(userId: string): Promise<void> {
  if (!sessionToken()) return;
  try {
    await openDmWith(userId);
  } catch (error) {
    const notFriend = error instanceof ApiError && error.status === 403;
    showNotice(notFriend ? NOT_A_FRIEND : errorText(error, NOT_A_FRIEND));
    return;
  }
  closeUserProfile();
  useAppStore.getState().setActiveZone('home');
}

export async function requestFriendship(userId: string): Promise<void> {
  const turn = sessionTurn();
  if (!turn) return;
  try {
    const request = await turn.ask(api.addFriendById, userId);
    if (request === DROPPED) return;
    const { friendRequests } = useFriendsStore.getState();
    useFriendsStore.setState({ friendRequests: [request, ...friendRequests.filter((r) => r.id !== request.id)] });
    showNotice('Заявка в друзья отправлена');
  } catch (error) {
    showNotice(errorText(error, 'Не удалось отправить заявку'));
  }
}

const isNoteMap = (value: unknown): value is Record<string, string> =>
  typeof value === 'object' &&
  value !== null &&
  !Array.isArray(value) &&
  Object.values(value).every((v) => typeof v === 'string');

/** The signed-in account's notes; an unreadable value counts as none. */
export function readUserNotes(accountId: string): Record<string, string> {
  const notes = readForAccount(USER_NOTES_KEY, accountId, isNoteMap);
  return isNoteMap(notes) ? notes : {};
}

export function userNote(accountId: string, userId: string): string {
  return readUserNotes(accountId)[userId] ?? '';
}

/** A blank note deletes the entry; any other text is kept exactly as typed. */
export function setUserNote(accountId: string, userId: string, text: string): void {
  const notes = { ...readUserNotes(accountId) };
  if (text.trim() === '') delete notes[userId];
  else notes[userId] = text;
  writeForAccount(USER_NOTES_KEY, accountId, notes);
}

export interface ProfileFacts {
  profileId: string;
  userId: string | undefined;
  friendIds: ReadonlySet<string>;
  zone: Zone;
  server: { owner_id: string } | null;
  /** The shown user is listed among the active server's members. */
  isMember: boolean;
  /** The signed-in user's permission set on the active server. */
  permissions: number;
  /** The server has roles besides `@everyone`. */
  hasRoles: boolean;
}

export interface ProfileBlocks {
  own: boolean;
  friend: boolean;
  /** "Написать сообщение" with "В друзьях" or "Добавить в друзья", and the note. */
  actions: boolean;
  roles: boolean;
  timeout: boolean;
  kick: boolean;
  ban: boolean;
}

/** Which blocks the dialog shows for a profile, from where the user stands. */
export function profileBlocks(facts: ProfileFacts): ProfileBlocks {
  const own = facts.profileId === facts.userId;
  const inServer = facts.zone === 'server' && facts.server !== null;
  const ownServer = inServer && facts.server?.owner_id === facts.userId;
  const target = inServer && facts.isMember && !own && facts.server?.owner_id !== facts.profileId;
  const may = (bit: number) => target && permitted(facts.permissions, bit);
  return {
    own,
    friend: facts.friendIds.has(facts.profileId),
    actions: !own,
    roles: ownServer && facts.isMember && facts.hasRoles,
    timeout: may(Permission.MUTE_MEMBERS),
    kick: may(Permission.KICK_MEMBERS),
    ban: may(Permission.BAN_MEMBERS),
  };
}
