import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { Avatar } from './Avatar';
import { BrandLockup } from './BrandLockup';
import { ProfileBadges } from './ProfileBadges';
import { ServerTagChip } from './ServerTagChip';

afterEach(cleanup);

const box = (c: Element) => c.querySelector('.zv-avatar') as HTMLElement;

describe('Avatar', () => {
  it.each([
    [32, '13px', '9px'],
    [26, '11px', '8px'],
    [72, '30px', '20px'],
  ])('size %i has font %s and a status dot of %s', (size, font, dot) => {
    const { container } = render(<Avatar size={size} name="Demo" status="dnd" />);
    expect(box(container).style.fontSize).toBe(font);
    const dotEl = container.querySelector('.zv-avatar-dot') as HTMLElement;
    expect(dotEl.className).toBe('zv-avatar-dot status-dot is-dnd');
    expect([dotEl.style.width, dotEl.style.height]).toEqual([dot, dot]);
  });

  it('lays the frame 5 px outside each edge at size 38', () => {
    const { container } = render(
      <Avatar size={38} url="https://cdn.example/a.png" frameUrl="https://cdn.example/f.png" name="x" />,
    );
    const frame = container.querySelector('.zv-avatar-frame') as HTMLElement;
    expect([frame.style.top, frame.style.left, frame.style.width, frame.style.height]).toEqual([
      '-5px',
      '-5px',
      '48px',
      '48px',
    ]);
    expect(frame.getAttribute('alt')).toBe('');
    expect(container.querySelector('.zv-avatar-img')?.getAttribute('loading')).toBe('lazy');
  });

  it.each([
    [' ёжик', 'Ё'],
    ['', '?'],
    [null, '?'],
  ])('shows the initial of %j without an image', (name, initial) => {
    const { container } = render(<Avatar size={32} name={name} />);
    expect(container.querySelector('.zv-avatar-fallback')?.textContent).toBe(initial);
  });

  it.each(['javascript:alert(1)', 'data:text/html,<b>x</b>', 'relative/path.png'])(
    'does not load an image from %j',
    (url) => {
      const { container } = render(<Avatar size={32} url={url} frameUrl={url} name="Mallory" />);
      expect(container.querySelector('img')).toBeNull();
      expect(container.querySelector('.zv-avatar-fallback')?.textContent).toBe('M');
    },
  );
});

describe('ServerTagChip', () => {
  it('is nothing without a tag', () => {
    const { container } = render(<ServerTagChip tag="" serverId="s" onOpen={() => undefined} />);
    expect(container.innerHTML).toBe('');
  });

  it('is a plain, non-focusable label without an open action', () => {
    render(<ServerTagChip tag="ZRV" serverId="s1" />);
    const chip = screen.getByTitle('Тег сервера: ZRV');
    expect(chip.getAttribute('role')).toBeNull();
    expect(chip.getAttribute('tabindex')).toBeNull();
  });

  it('opens the server on click, Enter and Space without reaching the row around it', () => {
    const onOpen = vi.fn();
    const row = vi.fn();
    render(
      <div onClick={row} onKeyDown={row}>
        <ServerTagChip tag="ZRV" serverId="s1" onOpen={onOpen} />
      </div>,
    );
    const chip = screen.getByRole('button', { name: 'ZRV' });
    expect(chip.title).toBe('Перейти на сервер: ZRV');
    fireEvent.click(chip);
    fireEvent.keyDown(chip, { key: 'Enter' });
    fireEvent.keyDown(chip, { key: ' ' });
    fireEvent.keyDown(chip, { key: 'a' });
    expect(onOpen.mock.calls).toEqual([['s1'], ['s1'], ['s1']]);
    expect(row).toHaveBeenCalledTimes(1);
  });
});

describe('badges and brand', () => {
  it('shows the verified badge only for a verified account', () => {
    const { container, rerender } = render(<ProfileBadges verified={false} />);
    expect(container.innerHTML).toBe('');
    rerender(<ProfileBadges verified size={16} />);
    expect(
      screen.getByLabelText('Значки профиля').querySelector('.profile-badge.is-verified')?.getAttribute('title'),
    ).toBe('Подтверждённый аккаунт');
  });

  it('marks the compact lockup', () => {
    const { container } = render(<BrandLockup compact />);
    expect(container.firstElementChild?.className).toBe('brand-lockup is-compact');
    expect(container.querySelector('.brand-name')?.textContent).toBe('Зорвант');
    expect(container.querySelector('.brand-symbol')?.getAttribute('aria-hidden')).toBe('true');
  });
});
