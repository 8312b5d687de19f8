import { describe, expect, it } from 'vitest';
import {
  folderPalette,
  folderServers,
  loadServerFolders,
  nextFolderColor,
  serverBadges,
  withCollapsedToggled,
  withFolderRenamed,
  withNewFolder,
  withServerMoved,
  withServerRemoved,
  type ServerFolder,
} from './folders';
import type { Channel, Server } from '../../core/records';

const folder = (id: string, serverIds: string[], extra: Partial<ServerFolder> = {}): ServerFolder => ({
  id,
  name: 'Папка',
  color: folderPalette[0],
  serverIds,
  collapsed: false,
  ...extra,
});
const server = (id: string): Server => ({ id, name: id, owner_id: 'u1', verified: false });

describe('loadServerFolders', () => {
  it.each([
    ['a missing key', null],
    ['text that is not JSON', '{not json'],
    ['an object', '{"id":"f1","serverIds":[]}'],
    ['a number', '42'],
    ['null', 'null'],
  ])('starts empty for %s', (_, stored) => {
    if (stored !== null) localStorage.setItem('zorvant_server_folders', stored);
    expect(loadServerFolders()).toEqual([]);
  });

  it('keeps drawable entries and drops those that would break the rail', () => {
    const good = folder('f1', ['s1'], { name: 'Игры', color: '#eb459e', collapsed: true });
    localStorage.setItem(
      'zorvant_server_folders',
      JSON.stringify([
        good,
        7,
        null,
        'f2',
        { id: 'f3' },
        { serverIds: ['s2'] },
        { id: 'f4', serverIds: ['s3', 5, null] },
      ]),
    );
    expect(loadServerFolders()).toEqual([good, folder('f4', ['s3'])]);
  });
});

describe('folder operations', () => {
  it('gives the eighth folder the first colour again, counting folders that are not drawn', () => {
    let folders: ServerFolder[] = [];
    for (let i = 0; i < 8; i += 1) folders = withNewFolder(folders, `s${i}`, `f${i}`);
    expect(folders.map((f) => f.color)).toEqual([...folderPalette, folderPalette[0]]);
    // A new folder takes its server out of the one it was in; the emptied one stays stored.
    const again = withNewFolder(folders, 's0', 'f8');
    expect(again.find((f) => f.id === 'f0')?.serverIds).toEqual([]);
    expect(again.at(-1)).toMatchObject({ name: 'Папка', serverIds: ['s0'], collapsed: false, color: folderPalette[1] });
  });

  it('moves a server between folders and leaves the emptied one stored', () => {
    const folders = withServerMoved([folder('a', ['s1']), folder('b', ['s2'])], 's1', 'b');
    expect(folders).toEqual([folder('a', []), folder('b', ['s2', 's1'])]);
    expect(withServerMoved(folders, 's2', 'b')[1].serverIds).toEqual(['s1', 's2']);
  });

  it('drops every empty folder when a server is taken out', () => {
    const folders = withServerRemoved([folder('a', ['s1']), folder('b', []), folder('c', ['s2'])], 's1');
    expect(folders.map((f) => f.id)).toEqual(['c']);
  });

  it('recolours through the palette and back; an unknown colour becomes the first', () => {
    let color: string = folderPalette[3];
    for (let i = 0; i < 7; i += 1) color = nextFolderColor(color);
    expect(color).toBe(folderPalette[3]);
    expect(nextFolderColor(folderPalette[6])).toBe(folderPalette[0]);
    expect(nextFolderColor('red')).toBe(folderPalette[0]);
  });

  it.each([
    ['  Работа  ', 'Работа'],
    ['   ', 'Старое'],
    ['x'.repeat(50), 'x'.repeat(40)],
  ])('renames to %j as %j', (text, name) => {
    expect(withFolderRenamed([folder('a', [], { name: 'Старое' })], 'a', text)[0].name).toBe(name);
  });

  it('toggles only the named folder', () => {
    const folders = withCollapsedToggled([folder('a', []), folder('b', [])], 'b');
    expect(folders.map((f) => f.collapsed)).toEqual([false, true]);
  });

  it('lists a folder in server-list order and skips servers no longer listed', () => {
    const servers = ['s1', 's2', 's3'].map(server);
    expect(folderServers(folder('a', ['s3', 'gone', 's1']), servers).map((s) => s.id)).toEqual(['s1', 's3']);
  });
});

describe('serverBadges', () => {
  const channel = (id: string, serverId: string): Channel => ({
    id,
    server_id: serverId,
    name: id,
    channel_type: 'text',
  });

  it('counts mentions and unread channels of the loaded channels only', () => {
    const badges = serverBadges(
      [server('s1'), server('s2')],
      's1',
      [channel('c1', 's1'), channel('c2', 's1'), channel('c3', 's1')],
      [
        { channel_id: 'c1', count: 2 },
        { channel_id: 'c2', count: 3 },
        { channel_id: 'elsewhere', count: 9 },
      ],
      ['c2', 'c3', 'elsewhere'],
    );
    expect(badges).toEqual({ s1: { mentions: 5, unread: 2 }, s2: { mentions: 0, unread: 0 } });
  });

  it.each([
    [
      'the active server counts its own channels',
      's1',
      { s1: { mentions: 2, unread: 1 }, s2: { mentions: 0, unread: 0 } },
    ],
    [
      'while a switch loads, the old list counts for nobody',
      's2',
      { s1: { mentions: 0, unread: 0 }, s2: { mentions: 0, unread: 0 } },
    ],
    [
      'without an active server nothing counts',
      null,
      { s1: { mentions: 0, unread: 0 }, s2: { mentions: 0, unread: 0 } },
    ],
  ])('%s', (_, active, expected) => {
    const badges = serverBadges(
      [server('s1'), server('s2')],
      active,
      [channel('c1', 's1'), channel('c2', 's1')],
      [{ channel_id: 'c1', count: 2 }],
      ['c2'],
    );
    expect(badges).toEqual(expected);
  });
});
