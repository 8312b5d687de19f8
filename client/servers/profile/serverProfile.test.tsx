import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type Reply } from '../../core/testing/fakeFetch';
import { ServerEmojiManager, ServerProfileDialog, type ServerProfileDialogProps } from './ServerProfileDialog';
import { loadServerEmojis, suggestEmojiName, useServerEmojiStore } from './serverEmoji';
import { initialProfileForm, SERVER_ID_ERROR, serverProfileSave } from './serverProfile';
import type { Server, ServerEmoji } from '../../core/records';

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

const bare: Server = { id: 's1', name: 'Клуб', owner_id: 'owner', verified: false };
const full: Server = {
  ...bare,
  slug: 'club',
  description: 'о клубе',
  icon_url: 'https://x/i.png',
  banner_url: 'https://x/b.png',
  discoverable: true,
  category: 'Игры',
  tag: 'CLB',
  tag_icon_url: 'https://x/t.png',
};

describe('the server ID', () => {
  const withId = (slug: string, server: Server = full) =>
    serverProfileSave({ ...initialProfileForm(server), slug }, server);
  it.each([
    ['blanks around and capitals', '  My-Server ', 'my-server'],
    ['an underscore', 'my_server', 'my_server'],
    ['three characters', 'abc', 'abc'],
    ['thirty-two characters', 'a'.repeat(32), 'a'.repeat(32)],
  ])('takes %s', (_name, typed, sent) => {
    expect(withId(typed)).toMatchObject({ fields: { slug: sent } });
  });

  it.each([
    ['two characters', 'ab'],
    ['a blank inside', 'my server'],
    ['Cyrillic letters', 'сервер'],
    ['thirty-three characters', 'a'.repeat(33)],
    ['an emptied ID of a server that has one', ''],
  ])('refuses %s before anything is sent', (_name, typed) => {
    expect(withId(typed)).toEqual({ error: SERVER_ID_ERROR });
  });

  it('lets a server without an ID save without one', () => {
    expect(withId('  ', bare)).toMatchObject({ fields: { slug: '' } });
  });
});

describe('serverProfileSave', () => {
  it('sends all nine fields, emptied ones as empty texts', () => {
    expect(serverProfileSave(initialProfileForm(bare), bare)).toEqual({
      fields: {
        name: 'Клуб',
        slug: '',
        description: '',
        icon_url: '',
        banner_url: '',
        discoverable: false,
        category: '',
        tag: '',
        tag_icon_url: '',
      },
    });
  });

  it('keeps the section when the catalogue is switched off and upper-cases the tag', () => {
    const form = { ...initialProfileForm(full), discoverable: false, tag: ' abc ' };
    expect(serverProfileSave(form, full)).toMatchObject({
      fields: { discoverable: false, category: 'Игры', tag: 'ABC' },
    });
  });

  it('does nothing for a blank name', () => {
    expect(serverProfileSave({ ...initialProfileForm(full), name: '  ' }, full)).toBeNull();
  });
});

describe('suggestEmojiName', () => {
  it.each([
    ['party_parrot.gif', 'party_parrot'],
    ['IMG 2024-01-05.PNG', 'img_2024_01_05'],
    ['cat.final.png', 'cat_final'],
    ['3f2a9c0d1e4b5a6f.png', ''],
    ['12345.webp', ''],
    ['deadbeefdeadbee.png', 'deadbeefdeadbee'],
    ['котик.png', ''],
    ['__Smile__.png', 'smile'],
    [`${'z'.repeat(40)}.png`, 'z'.repeat(32)],
  ])('%s gives %j', (file, expected) => {
    expect(suggestEmojiName(file)).toBe(expected);
  });
});

describe('loadServerEmojis', () => {
  beforeEach(() => useServerEmojiStore.setState({ serverId: null, emojis: [] }));
  const active = (id: string | null) => useAppStore.getState().setActiveServerId(id);
  const ids = () => useServerEmojiStore.getState().emojis.map((e) => e.id);

  it('keeps only the answer of the latest load and empties on failure or without a server', async () => {
    const first = deferred<Reply>();
    fakeFetch(
      routes({
        'GET /servers/s1/emojis': () => first.promise,
        'GET /servers/s2/emojis': { json: [{ id: 'e2', name: 'two', image_url: 'https://x/2.png' }] },
        'GET /servers/s3/emojis': { status: 500 },
      }),
    );
    useAppStore.setState({ session: { accessToken: 't', refreshToken: 'r' } });
    active('s1');
    const stale = loadServerEmojis('t', 's1');
    active('s2');
    await loadServerEmojis('t', 's2');
    first.resolve({ json: [{ id: 'e1', name: 'one', image_url: 'https://x/1.png' }] });
    await stale;
    expect(ids()).toEqual(['e2']);
    active('s3');
    await loadServerEmojis('t', 's3');
    expect(ids()).toEqual([]);
    useServerEmojiStore.setState({ serverId: 's3', emojis: [{ id: 'x', name: 'xx', image_url: '' }] });
    active(null);
    await loadServerEmojis('t', null);
    expect(ids()).toEqual([]);
  });
});

describe('ServerEmojiManager', () => {
  function manager(list: ServerEmoji[] = []) {
    const emojis = [...list];
    const props = {
      load: vi.fn(() => Promise.resolve([...emojis])),
      onUpload: vi.fn(() => Promise.resolve('https://cdn.example/e.png')),
      onCreate: vi.fn((name: string, image_url: string) => {
        emojis.push({ id: `e${emojis.length}`, name, image_url });
        return Promise.resolve();
      }),
      onDelete: vi.fn(() => Promise.resolve()),
    };
    render(<ServerEmojiManager {...props} />);
    return props;
  }
  const choose = (name: string) =>
    fireEvent.change(screen.getByTestId('emoji-file-input'), {
      target: { files: [new File(['x'], name, { type: 'image/png' })] },
    });

  it('suggests a name, sends the typed one normalised and shows the new emoji', async () => {
    const props = manager();
    await screen.findByText('Эмодзи пока нет.');
    choose('party_parrot.png');
    const field = screen.getByPlaceholderText('имя') as HTMLInputElement;
    expect(field.value).toBe('party_parrot');
    fireEvent.change(field, { target: { value: 'Party Parrot!' } });
    fireEvent.keyDown(field, { key: 'Enter' });
    await screen.findByText(':party_parrot:');
    expect(props.onCreate).toHaveBeenCalledWith('party_parrot', 'https://cdn.example/e.png');
    expect(props.load).toHaveBeenCalledTimes(2);
    expect(screen.getByText('Добавить эмодзи')).toBeTruthy();
  });

  it.each([['x'], ['котик']])('refuses the name %j without uploading', async (typed) => {
    const props = manager();
    choose('a.png');
    fireEvent.change(screen.getByPlaceholderText('имя'), { target: { value: typed } });
    fireEvent.click(screen.getByText('Добавить'));
    await screen.findByText('Имя эмодзи: 2–32 символа, латиница, цифры и подчёркивание.');
    expect(props.onUpload).not.toHaveBeenCalled();
  });

  it('keeps the pending upload and shows the refusal when adding fails', async () => {
    const props = manager();
    props.onCreate.mockImplementationOnce(() => Promise.reject(new Error('Эмодзи с таким именем уже есть')));
    choose('kotik.png');
    fireEvent.click(screen.getByText('Добавить'));
    await screen.findByText('Эмодзи с таким именем уже есть');
    expect((screen.getByPlaceholderText('имя') as HTMLInputElement).value).toBe('kotik');
  });

  it('deletes on the first press and reloads', async () => {
    const props = manager([{ id: 'e1', name: 'kotik', image_url: 'https://x/k.png' }]);
    await screen.findByText(':kotik:');
    fireEvent.click(screen.getByTitle('Удалить'));
    await waitFor(() => expect(props.onDelete).toHaveBeenCalledWith('e1'));
    await waitFor(() => expect(props.load).toHaveBeenCalledTimes(2));
  });
});

describe('ServerProfileDialog', () => {
  beforeEach(() => useAppStore.setState(initialFields()));

  function dialog(server: Server, extra: Partial<ServerProfileDialogProps> = {}) {
    const props: ServerProfileDialogProps = {
      server,
      onClose: vi.fn(),
      onUpload: vi.fn(() => Promise.resolve('https://cdn.example/u.png')),
      onSave: vi.fn(() => Promise.resolve()),
      loadCosmetics: () =>
        Promise.resolve([
          { id: 'c1', kind: 'server_icon', name: 'Лаунж', image_url: 'https://cdn.example/lounge.svg' },
          { id: 'c2', kind: 'tag_icon', name: 'Котик', image_url: 'https://cdn.example/kotik.svg' },
        ]),
      loadEmojis: () => Promise.resolve([]),
      onCreateEmoji: vi.fn(() => Promise.resolve()),
      onDeleteEmoji: vi.fn(() => Promise.resolve()),
      ...extra,
    };
    render(<ServerProfileDialog {...props} />);
    return props;
  }

  it('opens a bare server with empty fields, upper-cases the tag as typed and saves every field', async () => {
    const props = dialog(bare);
    expect(screen.queryByText('Значок тега')).toBeNull();
    const tag = screen.getByPlaceholderText('ЗОРВ') as HTMLInputElement;
    fireEvent.change(tag, { target: { value: 'abc' } });
    expect(tag.value).toBe('ABC');
    await screen.findByTitle('Выбрать «Котик»');
    fireEvent.click(screen.getByTitle('Выбрать «Котик»'));
    fireEvent.click(screen.getByTitle('Выбрать «Лаунж»'));
    fireEvent.click(screen.getByText('Сохранить'));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(props.onSave).toHaveBeenCalledWith({
      name: 'Клуб',
      slug: '',
      description: '',
      icon_url: 'https://cdn.example/lounge.svg',
      banner_url: '',
      discoverable: false,
      category: '',
      tag: 'ABC',
      tag_icon_url: 'https://cdn.example/kotik.svg',
    });
  });

  it('shows the ID error and sends nothing', async () => {
    const props = dialog(full);
    fireEvent.change(screen.getByPlaceholderText('zorvant'), { target: { value: 'ab' } });
    fireEvent.click(screen.getByText('Сохранить'));
    await screen.findByText(SERVER_ID_ERROR);
    expect(props.onSave).not.toHaveBeenCalled();
  });

  it('keeps the dialog open with the service message when saving fails', async () => {
    const props = dialog(full, { onSave: vi.fn(() => Promise.reject(new Error('Этот ID уже занят'))) });
    fireEvent.click(screen.getByText('Сохранить'));
    await screen.findByText('Этот ID уже занят');
    expect(props.onClose).not.toHaveBeenCalled();
  });

  it('disables saving for a blank name and offers deletion only with onDelete', () => {
    dialog(full);
    fireEvent.change(screen.getByDisplayValue('Клуб'), { target: { value: '  ' } });
    expect((screen.getByText('Сохранить') as HTMLButtonElement).disabled).toBe(true);
    expect(screen.queryByText('Удалить сервер')).toBeNull();
  });

  it('removes the tag icon and shows the lower-cased ID in the hint', async () => {
    const props = dialog(full, { onDelete: vi.fn() });
    fireEvent.change(screen.getByPlaceholderText('zorvant'), { target: { value: ' My-Club ' } });
    expect(screen.getByText('my-club')).toBeTruthy();
    fireEvent.click(screen.getByText(/Убрать значок/));
    await act(async () => {
      fireEvent.click(screen.getByText('Сохранить'));
    });
    expect(props.onSave).toHaveBeenCalledWith(expect.objectContaining({ slug: 'my-club', tag_icon_url: '' }));
    fireEvent.click(screen.getByText('Удалить сервер'));
    expect(props.onDelete).toHaveBeenCalled();
  });
});
