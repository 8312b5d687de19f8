import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { deferred } from '../../core/testing/fakeFetch';
import { ChannelSettingsDialog } from './ChannelSettingsDialog';
import {
  appendRulesImage,
  channelSettingsChanges,
  initialSettingsValues,
  normaliseUserLimit,
  userLimitEntry,
  slowModeLabel,
  slowModeOptions,
  type ChannelSettingsValues,
} from './channelSettings';
import type { Channel, ChannelType, Role } from '../../core/records';

afterEach(cleanup);

const channel = (type: ChannelType, extra: Partial<Channel> = {}): Channel => ({
  id: 'c1',
  server_id: 's1',
  name: 'общий',
  channel_type: type,
  topic: null,
  slowmode_seconds: 0,
  is_nsfw: false,
  allowed_role_ids: [],
  cover_url: null,
  welcome_enabled: true,
  user_limit: null,
  ...extra,
});

const edit = (c: Channel, patch: Partial<ChannelSettingsValues>) =>
  channelSettingsChanges(c, { ...initialSettingsValues(c), ...patch });

describe('channelSettingsChanges', () => {
  const privateText = channel('text', { allowed_role_ids: ['b', 'a'] });
  it.each<[string, Channel, Partial<ChannelSettingsValues>, Record<string, unknown> | null]>([
    ['no change sends nothing', channel('text', { topic: 'о главном' }), {}, null],
    ['a trimmed rename sends the name', channel('text'), { name: '  новости ' }, { name: 'новости' }],
    ['a blank name sends nothing at all', channel('text'), { name: '   ', topic: 'x' } as never, null],
    ['a cleared topic sends null', channel('text', { topic: 'старое' }), { text: '' }, { topic: null }],
    ['a topic of blanks counts as cleared', channel('text', { topic: 'старое' }), { text: '   ' }, { topic: null }],
    ['a new topic is sent trimmed', channel('text'), { text: ' о чём ' }, { topic: 'о чём' }],
    ['the slow mode', channel('text'), { slowMode: 3600 }, { slowmode_seconds: 3600 }],
    ['the NSFW box', channel('voice'), { nsfw: true }, { is_nsfw: true }],
    ['private without a role on a public channel sends nothing', channel('text'), { isPrivate: true }, null],
    [
      'private without a role on a private channel makes it public',
      privateText,
      { roleIds: [] },
      { allowed_role_ids: [] },
    ],
    ['unchecking the private box makes it public', privateText, { isPrivate: false }, { allowed_role_ids: [] }],
    ['the same roles in another order send nothing', privateText, { roleIds: ['a', 'b'] }, null],
    [
      'new roles are sent sorted',
      channel('text'),
      { isPrivate: true, roleIds: ['z', 'm'] },
      { allowed_role_ids: ['m', 'z'] },
    ],
    ['a category sends no topic, slow mode or NSFW', channel('category'), { text: 'x', slowMode: 5, nsfw: true }, null],
    [
      'a category sends its roles',
      channel('category'),
      { isPrivate: true, roleIds: ['r'] },
      { allowed_role_ids: ['r'] },
    ],
    ['a voice limit of null counts as 99', channel('voice'), { userLimit: '99' }, null],
    ['a voice limit of 0 becomes 99', channel('voice', { user_limit: 10 }), { userLimit: '0' }, { user_limit: 99 }],
    ['a voice limit above 999 is held at 999', channel('voice'), { userLimit: '5000' }, { user_limit: 999 }],
    ['a text channel sends no user limit', channel('text'), { userLimit: '5' }, null],
    [
      'a welcome cover removed sends null',
      channel('welcome', { cover_url: 'https://x/c.png' }),
      { cover: '' },
      { cover_url: null },
    ],
    ['a welcome cover set', channel('welcome'), { cover: 'https://x/n.png' }, { cover_url: 'https://x/n.png' }],
    ['the show-welcome box', channel('welcome'), { showWelcome: false }, { welcome_enabled: false }],
    [
      'a welcome channel sends no roles, slow mode or NSFW',
      channel('welcome'),
      { isPrivate: true, roleIds: ['r'], slowMode: 5, nsfw: true },
      null,
    ],
    ['a rules text', channel('rules'), { text: '1. Уважайте друг друга' }, { topic: '1. Уважайте друг друга' }],
    [
      'a rules channel sends its roles',
      channel('rules'),
      { isPrivate: true, roleIds: ['r'] },
      { allowed_role_ids: ['r'] },
    ],
  ])('%s', (_name, c, patch, expected) => {
    expect(edit(c, patch)).toEqual(expected);
  });
});

describe('slow mode and limits', () => {
  it('labels the eight choices', () => {
    expect(slowModeOptions.map(slowModeLabel)).toEqual([
      'Выключен',
      '5 сек',
      '10 сек',
      '30 сек',
      '1 мин',
      '5 мин',
      '15 мин',
      '1 ч',
    ]);
    expect([90, 5400, 45].map(slowModeLabel)).toEqual(['2 мин', '2 ч', '45 сек']);
  });

  it.each([
    ['', '99', 99],
    ['0', '99', 99],
    ['abc', '99', 99],
    ['12', '12', 12],
    ['-4', '-4', 1],
    ['1000', '1000', 999],
  ])('takes the limit entry %j as %j and saves it as %d', (text, entry, saved) => {
    expect(userLimitEntry(text)).toBe(entry);
    expect(normaliseUserLimit(text)).toBe(saved);
  });

  it.each([
    ['a text without a line break at its end', 'Правила', 'Правила\n\n![](https://x/p.png)\n'],
    ['a text ending with a line break', 'Правила\n', 'Правила\n![](https://x/p.png)\n'],
    ['an empty text', '', '![](https://x/p.png)\n'],
  ])('appends a picture to %s', (_name, text, expected) => {
    expect(appendRulesImage(text, 'https://x/p.png')).toBe(expected);
  });
});

describe('ChannelSettingsDialog', () => {
  const roles: Role[] = [{ id: 'r1', name: 'Модератор', color: '#3498DB', position: 2, permissions: 0 }];
  const open = (c: Channel, props: Partial<Parameters<typeof ChannelSettingsDialog>[0]> = {}) => {
    const handlers = {
      onClose: vi.fn(),
      onSave: vi.fn(() => Promise.resolve()),
      onDelete: vi.fn(() => Promise.resolve()),
      onUpload: vi.fn(() => Promise.resolve('https://cdn.example/p.png')),
      ...props,
    };
    render(<ChannelSettingsDialog channel={c} roles={props.roles ?? roles} {...handlers} />);
    return handlers;
  };
  const labels = () => [...document.querySelectorAll('label')].map((l) => l.textContent?.trim());

  it.each<[ChannelType, string[], boolean]>([
    ['text', ['Название канала', 'Тема канала', 'Медленный режим', 'Канал 18+ (NSFW)', 'Приватный канал'], true],
    [
      'voice',
      ['Название канала', 'Тема канала', 'Лимит участников (по умолчанию 99)', 'Канал 18+ (NSFW)', 'Приватный канал'],
      true,
    ],
    ['category', ['Название канала', 'Приватная категория'], true],
    ['welcome', ['Название канала', 'Текст приветствия', 'Показывать приветствие участникам'], false],
    ['rules', ['Название канала', 'Текст правил', 'Приватный канал'], false],
  ])('shows the controls of a %s channel', (type, expected, deletable) => {
    open(channel(type));
    expect(
      labels().map((l) =>
        l?.replace(
          /^(Медленный режим|Тема канала|Текст \S+|Название канала|Лимит участников \(по умолчанию 99\)).*$/s,
          '$1',
        ),
      ),
    ).toEqual(expected);
    expect(screen.queryByText('Удалить канал') !== null).toBe(deletable);
    expect(screen.queryByText('Этот канал нельзя удалить') !== null).toBe(!deletable);
  });

  it('saves nothing and closes when nothing changed', async () => {
    const { onSave, onClose } = open(channel('voice'));
    fireEvent.click(screen.getByText('Сохранить'));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(onSave).not.toHaveBeenCalled();
  });

  it('turns an empty or 0 limit into 99 at once, while the field has focus, and keeps any other entry', async () => {
    const { onSave } = open(channel('voice', { user_limit: 10 }));
    const field = screen.getByRole<HTMLInputElement>('spinbutton');
    field.focus();
    for (const [typed, shown] of [
      ['', '99'],
      ['0', '99'],
      ['00', '99'],
      ['5000', '5000'],
      ['7', '7'],
    ]) {
      fireEvent.change(field, { target: { value: typed } });
      expect(field.value).toBe(shown);
    }
    expect(document.activeElement).toBe(field);
    fireEvent.click(screen.getByText('Сохранить'));
    await waitFor(() => expect(onSave).toHaveBeenCalledWith({ user_limit: 7 }));
  });

  it('keeps the dialog open with the service message when a save fails', async () => {
    const { onClose } = open(channel('text'), {
      onSave: vi.fn(() => Promise.reject(new Error('Нет права управлять каналами'))),
    });
    fireEvent.change(screen.getByDisplayValue('общий'), { target: { value: 'новости' } });
    fireEvent.click(screen.getByText('Сохранить'));
    await screen.findByText('Нет права управлять каналами');
    expect(onClose).not.toHaveBeenCalled();
    expect(screen.getByDisplayValue('новости')).toBeTruthy();
  });

  it('deletes on the second press and disarms after a failure', async () => {
    const failing = deferred<void>();
    const onDelete = vi.fn(() => failing.promise);
    const { onClose } = open(channel('text'), { onDelete });
    fireEvent.click(screen.getByText('Удалить канал'));
    expect(onDelete).not.toHaveBeenCalled();
    fireEvent.click(screen.getByText('Точно удалить?'));
    expect(onDelete).toHaveBeenCalledTimes(1);
    await act(async () => failing.reject(new Error('')));
    await screen.findByText('Не удалось удалить канал');
    expect(screen.getByText('Удалить канал')).toBeTruthy();
    expect(onClose).not.toHaveBeenCalled();
  });

  it('inserts an uploaded picture into the rules text', async () => {
    const { onUpload, onSave } = open(channel('rules', { topic: 'Без спама' }));
    const input = screen.getByTestId('rules-image-input') as HTMLInputElement;
    fireEvent.change(input, { target: { files: [new File(['x'], 'p.png', { type: 'image/png' })] } });
    await waitFor(
      () =>
        expect((screen.getByRole('textbox', { name: /Текст правил/ }) as HTMLTextAreaElement).value).toBe(
          'Без спама\n\n![](https://cdn.example/p.png)\n',
        ),
      { timeout: 5000 },
    );
    expect(onUpload).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByText('Сохранить'));
    await waitFor(() => expect(onSave).toHaveBeenCalledWith({ topic: 'Без спама\n\n![](https://cdn.example/p.png)' }));
  });

  it('shows the roles while private and the hint while none is checked', () => {
    open(channel('text'));
    fireEvent.click(screen.getByRole('checkbox', { name: /Приватный канал/ }));
    expect(screen.getByText('Роли с доступом')).toBeTruthy();
    expect(screen.getByText('Не выбрано ни одной роли — канал останется публичным.')).toBeTruthy();
    fireEvent.click(screen.getByRole('checkbox', { name: /Модератор/ }));
    expect(screen.queryByText(/Не выбрано ни одной роли/)).toBeNull();
  });

  it('disables the private box without roles', () => {
    open(channel('text'), { roles: [] });
    expect((screen.getByRole('checkbox', { name: /Приватный канал/ }) as HTMLInputElement).disabled).toBe(true);
  });
});
