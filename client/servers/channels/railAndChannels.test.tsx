import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { notificationRules } from '../../core/notifications';
import { useAppStore } from '../../core/store';
import { fakeFetch, routes } from '../../core/testing/fakeFetch';
import { setUnreadChannels } from '../../core/realtime/unread';
import { useActiveServerStore } from '../activeServer';
import { ChannelPanel } from './ChannelPanel';
import { useCollapsedStore } from './channelList';
import { folderPalette, useFolderStore, type ServerFolder } from '../rail/folders';
import { pillName, ServerRail } from '../rail/ServerRail';
import { ch, openServerS1, srv } from '../testing/channelFixtures';

// Every channel row cuts its name once per render: the names cut tell which rows rendered.
const cut: string[] = [];
vi.mock('../../core/format', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../core/format')>();
  return {
    ...original,
    cutName: (name: string, ...rest: unknown[]) => {
      cut.push(name);
      return (original.cutName as (...args: unknown[]) => string)(name, ...rest);
    },
  };
});

beforeEach(() => {
  openServerS1();
  setUnreadChannels([]);
  useActiveServerStore.setState({ serverMembers: [], serverRoles: [] });
  notificationRules.setState({ mutes: {} });
  useCollapsedStore.setState({ collapsedCategories: [] });
  useFolderStore.setState({ folders: [] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const row = (id: string) => document.querySelector(`.channel-row[data-channel-id="${id}"]`) as HTMLElement;

describe('server header', () => {
  const buttons = () => [...document.querySelectorAll('.panel-header > button')].map((b) => b.getAttribute('title'));
  const menuEntries = () => [...document.querySelectorAll('.context-menu-item')].map((b) => b.textContent);

  // Two buttons fit beside the name, however many tools the user has.
  it.each([
    ['a member', 'someone-else', [], ['Профиль сервера', 'Создать приглашение'], []],
    [
      'a moderator who may ban',
      'someone-else',
      [2048],
      ['Профиль сервера', 'Ещё действия'],
      ['Создать приглашение', 'Забаненные участники'],
    ],
    [
      'the owner',
      'u1',
      [],
      ['Профиль сервера', 'Ещё действия'],
      ['Роли сервера', 'Создать приглашение', 'Забаненные участники', 'Журнал аудита'],
    ],
  ])('%s gets two buttons, the rest in order behind the second', (_, owner, bits, shown, behind) => {
    useAppStore.setState({ servers: [srv('s1', owner)] });
    // The user's bits come from a role it holds on the active server.
    const bitsRole = { id: 'r', name: 'r', permissions: bits.reduce((set, bit) => set | bit, 0) };
    useActiveServerStore.setState({ serverMembers: [{ user_id: 'u1', role_ids: ['r'] }], serverRoles: [bitsRole] });
    const opened: string[] = [];
    const open = (name: string) => () => opened.push(name);
    render(
      <ChannelPanel
        actions={{
          onOpenServerProfile: open('profile'),
          onOpenRoles: open('roles'),
          onCreateInvite: open('invite'),
          onOpenBans: open('bans'),
          onOpenAuditLog: open('audit'),
        }}
      />,
    );
    expect(buttons()).toEqual(shown);
    expect(document.querySelector('.context-menu')).toBeNull();
    if (behind.length === 0) return;
    fireEvent.click(screen.getByTitle('Ещё действия'));
    expect(menuEntries()).toEqual(behind);
    fireEvent.click(screen.getByText(behind.at(-1)!));
    expect(opened).toEqual([owner === 'u1' ? 'audit' : 'bans']);
    expect(document.querySelector('.context-menu')).toBeNull();
  });

  it('shows no tools without an active server', () => {
    useAppStore.setState({ activeServerId: null });
    render(<ChannelPanel />);
    expect(document.querySelector('.panel-header strong')?.textContent).toBe('Нет сервера');
    expect(buttons()).toEqual([]);
  });
});

describe('channel list', () => {
  it('draws the marks of each row', () => {
    const long = 'очень-длинное-название-канала-тут';
    useAppStore.setState({ mentionCounts: [{ channel_id: 'c1', count: 3 }] });
    useActiveServerStore.setState({
      channels: [
        ch('c1', 'text', { slowmode_seconds: 90, is_nsfw: true }),
        ch('c2', 'text', { allowed_role_ids: ['r1'], name: long }),
        ch('c3', 'voice'),
      ],
    });
    setUnreadChannels(['c1', 'c2']);
    render(<ChannelPanel />);
    const first = row('c1');
    expect(first.className).toBe('channel-row is-active is-unread');
    expect(first.querySelector('strong')?.textContent).toBe('3');
    expect(first.querySelector('[aria-label="Непрочитано"]')).toBeNull();
    expect([...first.querySelectorAll('small')].map((s) => s.textContent)).toEqual(['2м', '18+']);
    const second = row('c2');
    expect(second.querySelector('[aria-label="Непрочитано"]')).not.toBeNull();
    expect(second.querySelector('.channel-select')?.getAttribute('title')).toBe(long);
    expect(second.querySelector('.channel-select span')?.textContent).toBe(`${long.slice(0, 24)}…`);
    expect(row('c3').className).toBe('channel-row');
  });

  it('leaves out channels of another server while the new one loads', () => {
    useActiveServerStore.setState({ channels: [ch('c1'), ch('c2')] });
    render(<ChannelPanel />);
    act(() => useAppStore.setState({ servers: [srv('s1'), srv('s2')], activeServerId: 's2' }));
    expect(document.querySelectorAll('.channel-row')).toHaveLength(0);
    expect(document.querySelector('.panel-header strong')?.textContent).toBe('сервер s2');
  });

  it('shows the gear and the owner-only menu entries to the owner only, the create buttons to all', () => {
    useAppStore.setState({ servers: [srv('s1', 'someone-else')] });
    useActiveServerStore.setState({ channels: [ch('c1')] });
    render(<ChannelPanel />);
    expect(document.querySelector('.channel-actions')).toBeNull();
    expect(screen.queryByTitle('Роли сервера')).toBeNull();
    expect(screen.getByTitle('Создать категорию')).toBeTruthy();
    fireEvent.contextMenu(row('c1'));
    expect(screen.queryByText('Изменить канал…')).toBeNull();
    expect(screen.getByText('Отметить прочитанным')).toBeTruthy();
  });

  it('collapses a category by its row and remembers it; right click on it opens nothing', () => {
    useActiveServerStore.setState({ channels: [ch('K', 'category'), ch('c1'), ch('c2')] });
    render(<ChannelPanel />);
    fireEvent.click(row('K').querySelector('.channel-select')!);
    expect(localStorage.getItem('zorvant_collapsed_categories')).toBe('["K"]');
    expect(row('c2')).toBeNull();
    expect(row('c1')).not.toBeNull();
    fireEvent.contextMenu(row('K'));
    expect(document.querySelector('.context-menu')).toBeNull();
  });

  it('marks a channel read from its menu without asking the service', () => {
    const { calls } = fakeFetch(routes({}));
    useAppStore.setState({ mentionCounts: [{ channel_id: 'c2', count: 4 }] });
    useActiveServerStore.setState({ channels: [ch('c1'), ch('c2')] });
    setUnreadChannels(['c2']);
    render(<ChannelPanel />);
    fireEvent.contextMenu(row('c2'));
    fireEvent.click(screen.getByText('Отметить прочитанным'));
    expect(row('c2').className).toBe('channel-row');
    expect(useAppStore.getState().mentionCounts).toEqual([{ channel_id: 'c2', count: 0 }]);
    expect(calls).toEqual([]);
  });

  it('opens the mute menu from the channel menu and mutes the row', () => {
    useActiveServerStore.setState({ channels: [ch('c1')] });
    render(<ChannelPanel />);
    fireEvent.contextMenu(row('c1'));
    fireEvent.click(screen.getByText('Заглушить канал…'));
    fireEvent.click(screen.getByText('До включения'));
    expect(row('c1').className).toContain('is-muted');
  });

  describe('dragging', () => {
    beforeEach(() => {
      // The row under the pointer comes with the move; asking the engine for it lays the page out.
      document.elementFromPoint = () => {
        throw new Error('a layout was forced');
      };
      useActiveServerStore.setState({ channels: [ch('c1'), ch('c2'), ch('c3')] });
    });
    afterEach(() => {
      delete (document as { elementFromPoint?: unknown }).elementFromPoint;
    });

    it('selects on a press without 5 px of vertical travel and reorders nothing', () => {
      const { calls } = fakeFetch(routes({}));
      render(<ChannelPanel />);
      const select = row('c2').querySelector('.channel-select')!;
      fireEvent.mouseDown(select, { button: 0, clientY: 100 });
      fireEvent.mouseMove(window, { clientX: 60, clientY: 104 });
      fireEvent.mouseUp(window);
      fireEvent.click(select);
      expect(useAppStore.getState().activeChannelId).toBe('c2');
      expect(calls).toEqual([]);
    });

    it('marks the rows while dragging and saves the order on release', () => {
      const { calls } = fakeFetch(
        routes({
          'PATCH /channels/c1': { json: {} },
          'PATCH /channels/c2': { json: {} },
          'PATCH /channels/c3': { json: {} },
        }),
      );
      render(<ChannelPanel />);
      fireEvent.mouseDown(row('c1').querySelector('.channel-select')!, { button: 0, clientY: 100 });
      act(() => void fireEvent.mouseMove(row('c3').querySelector('.channel-select')!, { clientY: 140 }));
      expect(row('c1').className).toContain('is-dragging');
      expect(row('c3').className).toContain('is-drop-target');
      expect(document.body.style.userSelect).toBe('none');
      act(() => void fireEvent.mouseUp(window));
      expect(document.body.style.userSelect).toBe('');
      expect([...document.querySelectorAll('.channel-row')].map((r) => r.getAttribute('data-channel-id'))).toEqual([
        'c2',
        'c3',
        'c1',
      ]);
      expect(calls.map((c) => c.body)).toEqual([{ position: 0 }, { position: 1 }, { position: 2 }]);
    });

    it('redraws only the rows whose marks a move changes', () => {
      useActiveServerStore.setState({ channels: ['c1', 'c2', 'c3', 'c4', 'c5'].map((id) => ch(id)) });
      render(<ChannelPanel />);
      fireEvent.mouseDown(row('c1').querySelector('.channel-select')!, { button: 0, clientY: 100 });
      cut.length = 0;
      act(() => void fireEvent.mouseMove(row('c3'), { clientY: 140 }));
      expect(cut.sort()).toEqual(['c1', 'c3']);
      cut.length = 0;
      act(() => void fireEvent.mouseMove(row('c4'), { clientY: 160 }));
      expect(cut.sort()).toEqual(['c3', 'c4']);
      cut.length = 0;
      act(() => void fireEvent.mouseMove(row('c4').querySelector('.channel-select')!, { clientY: 162 }));
      expect(cut).toEqual([]);
      act(() => void fireEvent.mouseUp(window));
    });

    it('starts no drag from the gear or with another button', () => {
      render(<ChannelPanel />);
      fireEvent.mouseDown(row('c1').querySelector('.channel-actions button')!, { button: 0, clientY: 100 });
      fireEvent.mouseDown(row('c2'), { button: 2, clientY: 100 });
      act(() => void fireEvent.mouseMove(window, { clientY: 200 }));
      expect(document.querySelector('.is-dragging')).toBeNull();
    });
  });
});

describe('server rail', () => {
  const folder = (serverIds: string[], collapsed: boolean): ServerFolder => ({
    id: 'f1',
    name: 'Игры',
    color: folderPalette[1],
    serverIds,
    collapsed,
  });

  it('draws a collapsed folder of six as a stack of four with the count of listed servers', () => {
    const servers = ['a', 'b', 'c', 'd', 'e', 'f', 'g'].map((id) => srv(id));
    useAppStore.setState({ servers, activeServerId: 'a' });
    useFolderStore.setState({ folders: [folder(['b', 'c', 'd', 'e', 'f', 'g', 'deleted'], true)] });
    render(<ServerRail />);
    const pill = document.querySelector('.folder-pill')!;
    expect(pill.getAttribute('title')).toBe('Игры — 6 серв.');
    expect(pill.querySelectorAll('.folder-stack > *')).toHaveLength(4);
    expect(pill.getAttribute('style')).toContain('background: rgba(59, 165, 93, 0.2)');
    // The folder stands in place of its first server; no server of it is drawn alone.
    expect(
      [...document.querySelectorAll('.server-rail > [data-server-id], .server-rail > .server-folder')].length,
    ).toBe(2);
  });

  it('does not draw a folder none of whose servers is listed, yet offers it in the server menu', () => {
    useFolderStore.setState({ folders: [folder(['deleted'], false)] });
    render(<ServerRail />);
    expect(document.querySelector('.server-folder')).toBeNull();
    fireEvent.contextMenu(screen.getByTitle('сервер s1'));
    fireEvent.click(screen.getByText('В папку: Игры'));
    expect(document.querySelector('.server-folder-members [data-server-id="s1"]')).not.toBeNull();
    expect(JSON.parse(localStorage.getItem('zorvant_server_folders')!)[0].serverIds).toEqual(['deleted', 's1']);
  });

  it('badges only the active server and marks it only in the server zone', () => {
    useAppStore.setState({
      servers: [srv('s1'), srv('s2')],
      mentionCounts: [
        { channel_id: 'c1', count: 2 },
        { channel_id: 'other', count: 5 },
      ],
    });
    useActiveServerStore.setState({ channels: [ch('c1'), ch('c2')] });
    setUnreadChannels(['c2', 'other']);
    render(<ServerRail />);
    expect(screen.getByTitle('сервер s1').querySelector('strong')?.textContent).toBe('2');
    expect(screen.getByTitle('сервер s2').querySelector('strong, .unread-dot')).toBeNull();
    expect(screen.getByTitle('сервер s1').className).toBe('server-pill is-active');
    act(() => useAppStore.getState().setActiveZone('home'));
    expect(screen.getByTitle('сервер s1').className).toBe('server-pill');
    expect(screen.getByTitle('Домой').className).toContain('is-active');
    fireEvent.click(screen.getByTitle('сервер s2'));
    expect(useAppStore.getState()).toMatchObject({ activeServerId: 's2', activeZone: 'server' });
  });

  it.each([
    ['no badge: the name alone', { mentions: 0, unread: 0 }, 'Клуб Алисы'],
    ['one mention', { mentions: 1, unread: 2 }, 'Клуб Алисы, 1 упоминание'],
    ['three mentions', { mentions: 3, unread: 0 }, 'Клуб Алисы, 3 упоминания'],
    ['eleven mentions', { mentions: 11, unread: 0 }, 'Клуб Алисы, 11 упоминаний'],
    ['unread only', { mentions: 0, unread: 1 }, 'Клуб Алисы, непрочитано'],
  ])('a pill is named with its badge: %s', (_name, badge, name) => {
    expect(pillName('Клуб Алисы', badge)).toBe(name);
  });

  it('names the drawn pills, a collapsed folder with its total, by what their badges show', () => {
    useAppStore.setState({
      servers: [srv('s1'), srv('s2'), srv('s3')],
      mentionCounts: [{ channel_id: 'c1', count: 3 }],
    });
    useActiveServerStore.setState({ channels: [ch('c1')] });
    useFolderStore.setState({ folders: [folder(['s2', 's3'], true)] });
    render(<ServerRail />);
    expect(screen.getByRole('button', { name: 'сервер s1, 3 упоминания' })).toBe(screen.getByTitle('сервер s1'));
    expect(screen.getByRole('button', { name: 'Игры — 2 серв.' })).toBe(document.querySelector('.folder-pill'));
  });

  it('refuses a folder name that only adds blanks to the current one', () => {
    useFolderStore.setState({ folders: [folder(['s1'], false)] });
    render(<ServerRail />);
    fireEvent.contextMenu(document.querySelector('.folder-pill')!);
    fireEvent.click(screen.getByText('Переименовать папку'));
    const input = screen.getByLabelText('Как назвать папку серверов');
    const submit = screen.getByRole('button', { name: 'Сохранить' }) as HTMLButtonElement;
    fireEvent.change(input, { target: { value: 'Игры ' } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(input, { target: { value: '   ' } });
    expect(submit.disabled).toBe(true);
    fireEvent.change(input, { target: { value: 'Работа' } });
    expect(submit.disabled).toBe(false);
  });
});
