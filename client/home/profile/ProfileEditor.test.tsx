import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { cssImageUrl } from '../../core/safeUrl';
import type { User } from '../../core/records';
import { cosmeticSections } from '../../core/ui/CosmeticsGallery';
import { editorKinds, fieldForKind, ProfileEditor, type ProfileEditorProps } from './ProfileEditor';

afterEach(cleanup);

const user: User = {
  id: 'u1',
  username: 'ivan',
  discriminator: '42',
  email: 'i@example.test',
  verified: true,
  avatar_url: 'https://cdn.example/a.png',
  profile_background_url: 'https://cdn.example/plate.png',
};

const cosmetics = [
  { id: 'c1', kind: 'avatar', name: 'Лис', image_url: 'https://cdn.example/fox.png' },
  { id: 'c2', kind: 'frame', name: 'Орбита', image_url: 'https://cdn.example/orbit.png' },
  { id: 'c3', kind: 'banner', name: 'Тайга', image_url: 'https://cdn.example/taiga.png' },
  { id: 'c4', kind: 'profile_background', name: 'Туманность', image_url: 'https://cdn.example/nebula.png' },
  { id: 'c5', kind: 'profile_frame', name: 'Ореол', image_url: 'https://cdn.example/halo.png' },
  { id: 'c6', kind: 'server_icon', name: 'Иконка', image_url: 'https://cdn.example/icon.png' },
];

function open(overrides: Partial<ProfileEditorProps> = {}) {
  const props: ProfileEditorProps = {
    user,
    onClose: vi.fn(),
    onUpload: vi.fn(async () => 'https://cdn.example/up.png'),
    onLoadCosmetics: vi.fn(async () => cosmetics),
    onSave: vi.fn(async () => undefined),
    taggedServers: [],
    onWearServerTag: vi.fn(),
    ...overrides,
  };
  const view = render(<ProfileEditor {...props} />);
  return { props, ...view };
}

const save = () => fireEvent.click(screen.getByRole('button', { name: 'Сохранить' }));

describe('picked kinds', () => {
  it.each([
    ['avatar', 'avatar_url'],
    ['frame', 'avatar_frame_url'],
    ['profile_background', 'profile_background_url'],
    ['profile_frame', 'profile_frame_url'],
    ['banner', 'banner_url'],
    ['tag_icon', 'banner_url'],
    ['something new', 'banner_url'],
  ])('%s fills %s', (kind, field) => {
    expect(fieldForKind(kind)).toBe(field);
  });

  it('the editor shows its five kinds in the gallery order and none else', async () => {
    open();
    await screen.findByText('Готовые аватарки');
    expect([...document.querySelectorAll('.cosmetics-title')].map((t) => t.textContent)).toEqual(
      cosmeticSections.filter((s) => editorKinds.includes(s.kind)).map((s) => s.title),
    );
    expect(screen.queryByText('Иконки сервера')).toBeNull();
  });
});

describe('ProfileEditor', () => {
  it('a picked banner is sent only with "Сохранить", the other texts trimmed and as they were', async () => {
    const { props } = open();
    fireEvent.click(await screen.findByTitle('Выбрать «Тайга»'));
    expect(props.onSave).not.toHaveBeenCalled();
    save();
    expect(await screen.findByText('Профиль сохранён')).toBeTruthy();
    expect(props.onSave).toHaveBeenCalledWith({
      avatar_url: 'https://cdn.example/a.png',
      banner_url: 'https://cdn.example/taiga.png',
      avatar_frame_url: '',
      profile_background_url: 'https://cdn.example/plate.png',
      profile_frame_url: '',
    });
  });

  it('"Убрать" on the avatar sends it empty; "Убрать бейджик и рамку" empties both even with one set', async () => {
    const { props } = open();
    fireEvent.click(screen.getAllByRole('button', { name: /Убрать/ })[0]);
    fireEvent.click(screen.getByRole('button', { name: 'Убрать бейджик и рамку' }));
    expect(screen.getByText('Выберите бейджик и рамку профиля ниже.')).toBeTruthy();
    save();
    await screen.findByText('Профиль сохранён');
    expect(props.onSave).toHaveBeenCalledWith(
      expect.objectContaining({ avatar_url: '', profile_background_url: '', profile_frame_url: '' }),
    );
  });

  it('a picked frame shows over the preview and can be taken off again', async () => {
    open();
    fireEvent.click(await screen.findByTitle('Выбрать «Орбита»'));
    expect(document.querySelector('.frame-preview .avatar-frame')?.getAttribute('src')).toBe(
      'https://cdn.example/orbit.png',
    );
    fireEvent.click(screen.getByRole('button', { name: 'Убрать рамку' }));
    expect(document.querySelector('.frame-preview .avatar-frame')).toBeNull();
  });

  it('a failed save keeps the texts and shows the message; the dialog stays', async () => {
    const { props } = open({ onSave: vi.fn(async () => Promise.reject(new Error('Слишком длинный адрес'))) });
    fireEvent.click(await screen.findByTitle('Выбрать «Лис»'));
    save();
    expect(await screen.findByText('Слишком длинный адрес')).toBeTruthy();
    expect(props.onClose).not.toHaveBeenCalled();
    save();
    await screen.findByText('Слишком длинный адрес');
    expect(props.onSave).toHaveBeenLastCalledWith(
      expect.objectContaining({ avatar_url: 'https://cdn.example/fox.png' }),
    );
  });

  it('texts stay as typed when the record changes while open', async () => {
    const { props, rerender } = open();
    fireEvent.click(await screen.findByTitle('Выбрать «Ореол»'));
    rerender(<ProfileEditor {...props} user={{ ...user, profile_frame_url: null, server_tag_id: 's1' }} />);
    expect(document.querySelector('.profile-card-frame')).toBeTruthy();
  });

  it('without tagged servers shows only the hint; an empty gallery shows nothing', async () => {
    open({ onLoadCosmetics: vi.fn(async () => []) });
    expect(screen.getByText('Ни на одном из ваших серверов нет тега.')).toBeTruthy();
    await act(async () => undefined);
    expect(document.querySelector('.cosmetics-gallery')).toBeNull();
    expect(document.querySelector('.cosmetics-hint')).toBeNull();
  });

  it('the tag picker marks the worn tag and wears on a click, "Без тега" again even when none is worn', () => {
    const servers = [
      { id: 's1', name: 'Книги', tag: 'BOOK', tag_icon_url: 'javascript:alert(1)' },
      { id: 's2', name: 'Игры', tag: 'GAME' },
    ];
    const { props, rerender } = open({ taggedServers: servers });
    const options = () => [...document.querySelectorAll('.server-tag-option')];
    expect(options().map((o) => o.classList.contains('is-active'))).toEqual([true, false, false]);
    expect(document.querySelector('.server-tag-option img')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: 'Без тега' }));
    fireEvent.click(screen.getByRole('button', { name: /GAME/ }));
    expect(props.onWearServerTag).toHaveBeenNthCalledWith(1, null);
    expect(props.onWearServerTag).toHaveBeenNthCalledWith(2, 's2');
    rerender(<ProfileEditor {...props} user={{ ...user, server_tag_id: 's2' }} />);
    expect(options().map((o) => o.classList.contains('is-active'))).toEqual([false, false, true]);
  });

  it('the nameplate becomes a background image only as an escaped http(s) url()', () => {
    open();
    expect(screen.getByTestId('profile-card-sample').style.backgroundImage).toBe(
      'url("https://cdn.example/plate.png")',
    );
    cleanup();
    open({ user: { ...user, profile_background_url: 'javascript:alert(1)' } });
    expect(screen.getByTestId('profile-card-sample').style.backgroundImage).toBe('');
  });
});

describe('cssImageUrl', () => {
  it.each([
    ['an https address', 'https://cdn.example/p.png', 'url("https://cdn.example/p.png")'],
    ['a quote and a bracket', 'https://cdn.example/a"b).png', 'url("https://cdn.example/a%22b).png")'],
    ['a backslash', 'https://cdn.example/a\\b.png', 'url("https://cdn.example/a/b.png")'],
    ['javascript', 'javascript:alert(1)', undefined],
    ['data', 'data:image/png;base64,AAAA', undefined],
    ['nothing', null, undefined],
  ])('%s', (_name, value, css) => {
    expect(cssImageUrl(value)).toBe(css);
  });
});
