import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { setMute } from '../../core/notifications';
import { initialFields, useAppStore } from '../../core/store';
import type { Channel } from '../../core/records';
import { ChatHeader } from './ChatHeader';
import { ImageViewer } from '../layout/ChatDialogs';
import { closeImageViewer, openImageViewer } from '../layout/globalKeys';
import { useActiveServerStore } from '../../servers/activeServer';

const channel = (extra: Partial<Channel>): Channel => ({
  id: 'c1',
  server_id: 's1',
  name: 'общий',
  channel_type: 'text',
  ...extra,
});

function show(extra: Partial<Channel>, ownerId = 'me') {
  useAppStore.setState({
    ...initialFields(),
    user: { id: 'me', username: 'demo' } as never,
    servers: [{ id: 's1', name: 'Лаунж', owner_id: ownerId, verified: false }] as never,
    activeServerId: 's1',
    activeChannelId: 'c1',
  });
  useActiveServerStore.setState({ channels: [channel(extra)] });
  return render(<ChatHeader />);
}

beforeEach(() => {
  setMute('s1', null);
  setMute('c1', null);
});
afterEach(cleanup);

describe('ChatHeader', () => {
  it('cuts a 25-character name to 24 and "…", keeping the whole name as its title', () => {
    const name = 'абвгдеёжзийклмнопрстуфхц'.padEnd(25, 'я');
    show({ name });
    const strong = document.querySelector('.chat-header strong') as HTMLElement;
    expect(strong.textContent).toBe(`${name.slice(0, 24)}…`);
    expect(strong.title).toBe(name);
  });

  it.each([
    [5400, '2ч'],
    [90, '2м'],
    [30, '30с'],
  ])('shows slow mode of %i s as %s, and the 18+ pill', (seconds, label) => {
    show({ slowmode_seconds: seconds, is_nsfw: true });
    expect(document.querySelector('.slowmode-pill')?.textContent?.trim()).toBe(label);
    expect(document.querySelector('.nsfw-pill')?.textContent?.trim()).toBe('18+');
  });

  it.each([
    ['the owner in a text channel', 'me', 'text', true],
    ['the owner in the rules channel', 'me', 'rules', false],
    ['the owner in the welcome channel', 'me', 'welcome', false],
    ['a member who is not the owner', 'other', 'text', false],
  ] as const)('shows the topic button to %s: %s', (_, owner, type, shown) => {
    show({ channel_type: type }, owner);
    expect(screen.queryByTitle('Добавить тему канала') !== null).toBe(shown);
  });

  it('a channel muted only through its server shows the muted bell with an empty label', () => {
    setMute('s1', 0);
    show({});
    const titles = [...document.querySelectorAll('.header-tools button')].map((b) => b.getAttribute('title'));
    expect(titles).toContain('Канал заглушён  — нажмите, чтобы изменить');
  });

  it('the more menu lists its items and flips its focus-mode label', () => {
    show({});
    fireEvent.click(screen.getByTitle('Ещё'));
    const labels = () => screen.getAllByRole('menuitem').map((b) => b.textContent);
    expect(labels()).toEqual([
      'Уведомления канала: упоминания',
      'Уведомления сервера: упоминания',
      'Заглушить сервер…',
      'Быстрый переход (Ctrl+K)',
      'Входящие',
      'Режим фокуса',
      'Закладки',
      'Перейти к дате…',
      'Экспорт канала',
      'Отметить прочитанным',
      'Отметить непрочитанным',
      'Уменьшить чат',
      'Увеличить чат',
      'Горячие клавиши (Ctrl+/)',
    ]);
    fireEvent.click(screen.getByText('Заглушить сервер…'));
    expect(screen.getAllByRole('menuitem').map((b) => b.textContent)).toContain('До включения');
  });
});

describe('ImageViewer', () => {
  const view = (url: string) => ({ id: 'a', name: 'снимок.png', size: 1, type: 'image/png', url, spoiler: false });
  afterEach(() => act(closeImageViewer));

  it('closes on a click beside the image, not on the image', () => {
    render(<ImageViewer />);
    act(() => openImageViewer(view('https://cdn.test/a.png')));
    fireEvent.click(screen.getByAltText('снимок.png'));
    expect(document.querySelector('.gallery-viewer figcaption')?.textContent).toBe('снимок.png');
    fireEvent.click(document.querySelector('.gallery-backdrop') as Element);
    expect(document.querySelector('.gallery-viewer')).toBeNull();
  });

  it('draws nothing for an address that is not http(s)', () => {
    render(<ImageViewer />);
    act(() => openImageViewer(view('javascript:alert(1)')));
    expect(document.querySelector('.gallery-viewer')).toBeNull();
  });
});
