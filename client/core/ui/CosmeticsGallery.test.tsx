import { cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { CosmeticsGallery, usableCosmetics, type CosmeticKind } from './CosmeticsGallery';

afterEach(cleanup);

const item = (id: string, kind: string, image_url: unknown = `https://cdn.example/${id}.png`) => ({
  id,
  kind,
  name: `Имя ${id}`,
  image_url,
});

// Listed out of section order: the sections still come in their fixed order.
const catalogue = [
  item('icon1', 'server_icon'),
  item('tag1', 'tag_icon'),
  item('ava1', 'avatar'),
  item('icon2', 'server_icon'),
  item('frm1', 'frame'),
  item('other', 'sticker'),
];

async function show(kinds?: CosmeticKind[], records: Record<string, unknown>[] = catalogue) {
  const load = vi.fn(() => Promise.resolve(records));
  const onPick = vi.fn();
  const view = render(<CosmeticsGallery load={load} onPick={onPick} kinds={kinds} />);
  if (records.length > 0) await waitFor(() => expect(document.querySelector('.cosmetic-item')).not.toBeNull());
  return { load, onPick, view };
}

const titles = () => [...document.querySelectorAll('.cosmetics-title')].map((e) => e.textContent);

describe('CosmeticsGallery', () => {
  it.each<[string, CosmeticKind[] | undefined, string[]]>([
    [
      'every kind in the fixed order',
      undefined,
      ['Готовые аватарки', 'Рамки аватара', 'Значки тега', 'Иконки сервера'],
    ],
    ['only the server icons', ['server_icon'], ['Иконки сервера']],
    ['a kind without items draws no section', ['tag_icon', 'banner'], ['Значки тега']],
  ])('shows %s', async (_name, kinds, expected) => {
    await show(kinds);
    expect(titles()).toEqual(expected);
    expect(screen.getByText(/не забудьте нажать «Сохранить»/)).toBeTruthy();
  });

  it('lists the items of a kind in list order inside a grid of that kind', async () => {
    await show(['server_icon']);
    const grid = document.querySelector('.cosmetics-grid.is-server_icon');
    expect([...(grid?.querySelectorAll('img') ?? [])].map((i) => i.getAttribute('alt'))).toEqual([
      'Имя icon1',
      'Имя icon2',
    ]);
  });

  it('hands the picked item over and marks only that one', async () => {
    const { onPick } = await show(['server_icon']);
    fireEvent.click(screen.getByTitle('Выбрать «Имя icon2»'));
    expect(onPick).toHaveBeenCalledWith(
      expect.objectContaining({ id: 'icon2', image_url: 'https://cdn.example/icon2.png' }),
    );
    fireEvent.click(screen.getByTitle('Выбрать «Имя icon1»'));
    const picked = document.querySelectorAll('.cosmetic-item.is-picked');
    expect(picked).toHaveLength(1);
    expect(picked[0].querySelector('.cosmetic-picked-mark')).not.toBeNull();
    expect(picked[0].textContent).toContain('Имя icon1');
  });

  it('loads once per display, not on every render', async () => {
    const { load, view } = await show();
    view.rerender(<CosmeticsGallery load={() => Promise.resolve([])} onPick={() => undefined} />);
    expect(load).toHaveBeenCalledTimes(1);
    expect(titles()).toHaveLength(4);
  });

  it.each([
    ['an empty answer', () => Promise.resolve([])],
    ['a failed load', () => Promise.reject(new Error('HTTP 500'))],
  ])('draws nothing, not even the hint, for %s', async (_name, load) => {
    const { container } = render(<CosmeticsGallery load={load} onPick={() => undefined} />);
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(container.innerHTML).toBe('');
  });
});

describe('usableCosmetics', () => {
  it('keeps only records with text fields and an http(s) image', () => {
    const kept = usableCosmetics([
      item('ok', 'avatar'),
      item('js', 'avatar', 'javascript:alert(1)'),
      item('data', 'avatar', 'data:image/png;base64,AAAA'),
      item('none', 'avatar', null),
      { id: 5, kind: 'avatar', image_url: 'https://cdn.example/x.png' },
      { id: 'noname', kind: 'avatar', image_url: 'http://127.0.0.1/x.png' },
    ]);
    expect(kept.map((k) => [k.id, k.name])).toEqual([
      ['ok', 'Имя ok'],
      ['noname', ''],
    ]);
  });
});
