// Before any date is read: midnights of the local day and of UTC fall apart under this zone.
process.env.TZ = 'Asia/Yekaterinburg';

import { afterAll, afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import type { Attachment, Channel, Member, Server } from '../../core/records';
import { closeQuickSwitcher, hideQuickSwitcher, openQuickSwitcher, useFindingStore } from './finding';
import {
  firstMessageFromDate,
  jumpToDate,
  loadedMentionsOfMe,
  NO_MESSAGES_FROM_DATE,
  quickSwitcherEntries,
  resultAuthorName,
  searchLoadedMessages,
  unreadChannelsOfServer,
} from './findingRules';
import { messageRowElements, useMessageListStore } from '../list/MessageList';
import { message } from '../testing/records';
import { openOverlay, overlayNow } from '../../core/overlays';
import { useChannelMessagesStore } from '../list/channelMessages';

afterAll(() => {
  delete process.env.TZ;
});

const members: Member[] = [
  { user_id: 'u-ivan', username: 'ivan_k', nickname: 'Иван' },
  { user_id: 'u-anna', username: 'Анна', nickname: '' },
  { user_id: 'u-lev', username: 'lev' },
];
const context = { user: { id: 'me', username: 'demo' }, members };

const attachment = (id: string, kind: Attachment['kind'], file_name: string): Attachment => ({
  id,
  file_name,
  content_type: kind === 'image' ? 'image/png' : 'application/pdf',
  size_bytes: 1,
  storage_url: `https://x/${file_name}`,
  kind,
});
const image = attachment('a1', 'image', 'a.png');
const pdf = attachment('a2', 'file', 'a.pdf');

// Oldest first, as loaded.
const loaded = [
  message('m1', { author_id: 'u-ivan', content: 'Hello World', created_at: '2026-06-30T23:59:59.999Z' }),
  message('m2', { author_id: 'u-anna', content: 'привет <@u-lev>', created_at: '2026-07-01T00:00:00.000Z' }),
  message('m3', { author_id: 'me', content: 'see HTTPS://example.org', created_at: '2026-07-01T10:00:00Z' }),
  message('m4', { author_id: 'u-lev', content: 'картинка', attachments: [image], created_at: '2026-07-02T08:00:00Z' }),
  message('m5', { author_id: 'stranger', content: 'документ', attachments: [pdf], created_at: '2026-07-03T08:00:00Z' }),
  message('m6', { author_id: 'u-ivan', content: 'http:// alone', created_at: '2026-07-04T08:00:00Z' }),
  message('m7', { author_id: 'me', content: 'hello world again', created_at: '2026-07-05T08:00:00Z' }),
  message('m8', { author_id: 'u-anna', content: 'x marks <@U-IVAN>', created_at: '2026-07-06T08:00:00Z' }),
];

describe('searchLoadedMessages', () => {
  const ids = (query: string) => searchLoadedMessages(query, loaded, context).map((m) => m.id);

  it.each([
    ['', []],
    ['   ', []],
    ['Hello   World', ['m7', 'm1']],
    ['from:ан', ['m8', 'm6', 'm2', 'm1']],
    ['from:ИВ', ['m6', 'm1']],
    ['from:demo', ['m7', 'm3']],
    ['mentions:lev', ['m2']],
    ['mentions:иван', ['m8']],
    ['mentions:x', []],
    ['has:link', ['m3']],
    ['has:embed', ['m3']],
    ['has:image', ['m4']],
    ['has:file', ['m5', 'm4']],
    ['has:video', []],
    ['has:pdf', ['m8', 'm7', 'm6', 'm5', 'm4', 'm3', 'm2', 'm1']],
    ['before:2026-07-01', ['m1']],
    ['after:2026-07-01', ['m8', 'm7', 'm6', 'm5', 'm4', 'm3', 'm2']],
    ['after:2026-07-01 before:2026-07-02', ['m3', 'm2']],
    ['before:someday', ['m8', 'm7', 'm6', 'm5', 'm4', 'm3', 'm2', 'm1']],
    ['FROM:lev картинка', ['m4']],
    ['from:ivan from:anna', []],
    ['to:lev', []],
    ['to:lev hello', []],
    ['(.*', []],
  ])('%j finds %j', (query, expected) => {
    expect(ids(query)).toEqual(expected);
  });

  it('keeps the 20 newest of more matches', () => {
    const many = Array.from({ length: 25 }, (_, i) => message(`n${i}`, { content: 'same' }));
    const found = searchLoadedMessages('same', many, context);
    expect(found).toHaveLength(20);
    expect(found[0].id).toBe('n24');
  });

  it('names own messages by username, members by nickname or username, others by a cut id', () => {
    expect(loaded.map((m) => resultAuthorName(m, context)).slice(0, 5)).toEqual([
      'Иван',
      'Анна',
      'demo',
      'lev',
      'stranger…',
    ]);
  });

  it('names a user who left by the loaded ban list', () => {
    const stranger = loaded.find((m) => resultAuthorName(m, context) === 'stranger…')!;
    const bans = [{ user_id: stranger.author_id, username: 'изгнанник', discriminator: '0007' }];
    expect(resultAuthorName(stranger, { ...context, bans })).toBe('изгнанник');
  });
});

describe('quickSwitcherEntries', () => {
  const servers = [
    { id: 's1', name: 'Лаунж', owner_id: 'x', verified: false },
    { id: 's2', name: 'Игровая', owner_id: 'x', verified: false },
  ] as Server[];
  const channel = (id: string, channel_type: Channel['channel_type'], name = id): Channel => ({
    id,
    server_id: 's1',
    name,
    channel_type,
  });
  const channels = [
    channel('cat', 'category', 'Игры'),
    channel('c1', 'text', 'общий'),
    channel('c2', 'voice', 'Голосовая'),
    channel('c3', 'welcome', 'добро'),
    ...Array.from({ length: 8 }, (_, i) => channel(`x${i}`, 'text', `чат-${i}`)),
  ];
  const labels = (query: string) => quickSwitcherEntries(query, servers, channels).map((e) => `${e.meta}:${e.id}`);

  it.each([
    [
      '',
      [
        'Сервер:s1',
        'Сервер:s2',
        'Текстовый канал:c1',
        'Голосовой канал:c2',
        'Текстовый канал:c3',
        'Текстовый канал:x0',
        'Текстовый канал:x1',
        'Текстовый канал:x2',
      ],
    ],
    ['сервер', ['Сервер:s1', 'Сервер:s2']],
    ['  ГОЛОС ', ['Голосовой канал:c2']],
    ['игр', ['Сервер:s2']],
    [
      'канал',
      [
        'Текстовый канал:c1',
        'Голосовой канал:c2',
        'Текстовый канал:c3',
        'Текстовый канал:x0',
        'Текстовый канал:x1',
        'Текстовый канал:x2',
        'Текстовый канал:x3',
        'Текстовый канал:x4',
      ],
    ],
    ['нет такого', []],
  ])('%j lists %j', (query, expected) => {
    expect(labels(query)).toEqual(expected);
  });

  it('a server entry changes the active server and leaves the zone', () => {
    useAppStore.setState({ activeZone: 'home', activeServerId: 's1' });
    quickSwitcherEntries('игровая', servers, channels)[0].run();
    expect(useAppStore.getState()).toMatchObject({ activeServerId: 's2', activeZone: 'home' });
  });

  it('Escape keeps the query, the backdrop clears it', () => {
    openQuickSwitcher();
    useFindingStore.setState({ switcherQuery: 'общ' });
    hideQuickSwitcher();
    openQuickSwitcher();
    expect(overlayNow('quickSwitcher')).toBe(true);
    expect(useFindingStore.getState().switcherQuery).toBe('общ');
    closeQuickSwitcher();
    expect(overlayNow('quickSwitcher')).toBeUndefined();
    expect(useFindingStore.getState().switcherQuery).toBe('');
  });
});

describe('inbox lists', () => {
  it('lists unread channels of the server in its order, without categories', () => {
    const channels = [
      { id: 'a', server_id: 's1', name: 'a', channel_type: 'text' },
      { id: 'cat', server_id: 's1', name: 'cat', channel_type: 'category' },
      { id: 'b', server_id: 's1', name: 'b', channel_type: 'voice' },
    ] as Channel[];
    expect(unreadChannelsOfServer(channels, ['b', 'cat', 'other', 'a']).map((c) => c.id)).toEqual(['a', 'b']);
  });

  it('counts only the direct mention of the user, newest first', () => {
    const messages = [
      message('d1', { content: 'hi <@ME>' }),
      message('d2', { content: 'role <@&me>' }),
      message('d3', { content: '@everyone @here @demo' }),
      message('d4', { content: '<@me> again' }),
    ];
    expect(loadedMentionsOfMe(messages, { id: 'me' }).map((m) => m.id)).toEqual(['d4', 'd1']);
    expect(loadedMentionsOfMe(messages, null)).toEqual([]);
  });
});

describe('jumps', () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useChannelMessagesStore.setState({ messages: loaded });
  });
  afterEach(() => {
    vi.useRealTimers();
    messageRowElements.clear();
    useMessageListStore.setState({ highlightedId: null });
  });

  it('finds the first message from the start of the local day', () => {
    // Local midnight of 1 July is 30 June 19:00 UTC here.
    expect(firstMessageFromDate('2026-07-01', loaded)?.id).toBe('m1');
    expect(firstMessageFromDate('2026-07-02', loaded)?.id).toBe('m4');
    expect(firstMessageFromDate('2026-08-01', loaded)).toBeNull();
    expect(firstMessageFromDate('2026-13-45', loaded)).toBeUndefined();
  });

  it('a date after the newest message closes the dialog and shows the notice', () => {
    openOverlay('jumpDate');
    useFindingStore.setState({ dateValue: '2026-08-01' });
    jumpToDate();
    expect(overlayNow('jumpDate')).toBeUndefined();
    expect(useNoticeStore.getState().notice).toBe(NO_MESSAGES_FROM_DATE);
  });

  it('a date highlights the shown row; a later jump takes over the highlight for its full time', () => {
    const row = (id: string) => {
      const el = document.createElement('div');
      el.scrollIntoView = vi.fn();
      messageRowElements.set(id, el);
      return el;
    };
    const first = row('m4');
    row('m5');
    openOverlay('jumpDate');
    useFindingStore.setState({ dateValue: '2026-07-02' });
    jumpToDate();
    expect(first.scrollIntoView).toHaveBeenCalledWith({ block: 'center', behavior: 'smooth' });
    expect(useMessageListStore.getState().highlightedId).toBe('m4');
    vi.advanceTimersByTime(1000);
    useFindingStore.setState({ dateValue: '2026-07-03' });
    jumpToDate();
    vi.advanceTimersByTime(1000);
    expect(useMessageListStore.getState().highlightedId).toBe('m5');
    vi.advanceTimersByTime(800);
    expect(useMessageListStore.getState().highlightedId).toBeNull();
  });

  it('an empty date or a row that is not shown does nothing', () => {
    openOverlay('jumpDate');
    useFindingStore.setState({ dateValue: '' });
    jumpToDate();
    expect(overlayNow('jumpDate')).toBe(true);
    useFindingStore.setState({ dateValue: '2026-07-02' });
    jumpToDate();
    expect(useMessageListStore.getState().highlightedId).toBeNull();
  });
});
