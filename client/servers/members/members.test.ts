import { describe, expect, it } from 'vitest';
import { activityLine, memberDisplay, memberGroups, rowStatus } from './members';
import type { Member, Role } from '../../core/records';

const role = (id: string, position: number, color: string | null = null): Role => ({ id, name: id, position, color });
const member = (user_id: string, role_ids: string[], extra: Partial<Member> = {}): Member => ({
  user_id,
  username: user_id,
  discriminator: '0001',
  role_ids,
  ...extra,
});

const everyone: Role = { id: 'all', name: '@everyone', position: 0, color: '#111111' };
const roles = [everyone, role('low', 5, '#00aa00'), role('high', 9), role('mid', 5, '#0000aa'), role('plain', 1)];

describe('memberGroups', () => {
  const shape = (members: Member[], list: Role[] = roles) =>
    memberGroups(members, list).map((g) => [g.role?.id ?? null, g.members.map((m) => m.user_id)]);

  it.each([
    ['a member of positions 5 and 9 goes once under 9', [member('a', ['low', 'high'])], [['high', ['a']]]],
    ['equal positions: the role listed first wins', [member('a', ['mid', 'low'])], [['low', ['a']]]],
    [
      'only @everyone or unknown ids: the role-less group, last',
      [member('a', ['all']), member('b', ['gone']), member('c', ['plain'])],
      [
        ['plain', ['c']],
        [null, ['a', 'b']],
      ],
    ],
    [
      'members keep the service order within a group; empty roles give no group',
      [member('z', ['high']), member('a', ['high']), member('m', [])],
      [
        ['high', ['z', 'a']],
        [null, ['m']],
      ],
    ],
  ])('%s', (_name, members, expected) => {
    expect(shape(members)).toEqual(expected);
  });

  it('puts everyone in one group when the server has no roles', () => {
    expect(shape([member('a', []), member('b', [])], [everyone])).toEqual([[null, ['a', 'b']]]);
  });
});

describe('memberDisplay', () => {
  it.each([
    ['the first coloured role of role_ids, not the highest', ['plain', 'mid', 'low'], '#0000aa'],
    ['@everyone counts when it is the first coloured', ['all', 'low'], '#111111'],
    ['no coloured role leaves the default', ['plain', 'high'], null],
  ])('colour: %s', (_name, ids, color) => {
    expect(memberDisplay(member('a', ids), roles).color).toBe(color);
  });

  it.each([
    [{ server_deafened: true, server_muted: true }, 'Server deafened'],
    [{ server_muted: true }, 'Server muted'],
    [{}, null],
  ])('voice state of %j', (flags, state) => {
    expect(memberDisplay(member('a', [], flags), roles).voiceState).toBe(state);
  });

  it('names the member by username and tag, never the nickname', () => {
    const display = memberDisplay(member('u1', [], { username: 'Вера', nickname: 'Верочка' }), roles);
    expect(display.name).toBe('Вера#0001');
  });
});

describe('rows', () => {
  const presences = {
    b: { activityName: null, streaming: false, status: 'dnd' },
    c: { activityName: null, streaming: false, status: null },
  };
  it.each([
    ['the own row shows the chosen status', 'me', 'idle'],
    ['another row shows the feed status', 'b', 'dnd'],
    ['a null status is offline', 'c', 'offline'],
    ['no entry is offline', 'd', 'offline'],
  ])('%s', (_name, id, status) => {
    expect(rowStatus(id, 'me', 'idle', presences)).toBe(status);
  });

  it.each([
    ['streaming while playing shows only the stream', { activityName: 'Dota 2', streaming: true }, null, 'Трансляция'],
    ['a game', { activityName: 'Dota 2', streaming: false }, null, 'Dota 2'],
    ['a voice state alone', undefined, 'Server muted', null],
  ])('activity: %s', (_name, presence, voice, text) => {
    const line = activityLine(presence && { ...presence, status: 'online' }, voice);
    expect(line?.activity?.text ?? null).toBe(text);
    expect(line?.voiceState ?? null).toBe(voice);
  });

  it('shows no line without an activity or voice state', () => {
    expect(activityLine({ activityName: '', streaming: false, status: 'online' }, null)).toBeNull();
  });
});
