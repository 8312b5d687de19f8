import { act, cleanup, fireEvent, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { Presence } from '../../core/realtime/realtimeState';
import type { Member, Role } from '../../core/records';
import { MemberList, type MemberListProps } from './MemberList';
import { memberDisplay, memberGroups } from './members';
import { rowsInBand, rowTops, spacerPx } from './memberWindow';

// Avatar draws once per row render: the names it was drawn for tell which rows rendered.
const drawn: string[] = [];
vi.mock('../../core/ui/Avatar', async (importOriginal) => {
  const original = await importOriginal<typeof import('../../core/ui/Avatar')>();
  return {
    ...original,
    Avatar: (props: Parameters<typeof original.Avatar>[0]) => {
      drawn.push(props.name ?? '');
      return original.Avatar(props);
    },
  };
});

const role = (id: string, name: string, position: number, color: string | null = null): Role =>
  ({ id, name, position, color, permissions: 0 }) as Role;
const member = (n: number, role_ids: string[] = []): Member =>
  ({ user_id: `u${n}`, username: `user${n}`, discriminator: '0001', role_ids, verified: false }) as Member;

const ROLES = [role('r0', '@everyone', 0), role('r1', 'Модераторы', 5, '#ff0000'), role('r2', 'Игроки', 2)];

function props(members: Member[], over: Partial<MemberListProps> = {}): MemberListProps {
  return {
    groups: memberGroups(members, ROLES),
    totalCount: members.length,
    memberDisplay: (m) => memberDisplay(m, ROLES),
    onOpenProfile: vi.fn(),
    currentUserId: 'u0',
    currentPresence: 'online',
    presences: {},
    onOpenTaggedServer: vi.fn(),
    ...over,
  };
}

/** Every third member a moderator, every third a player, the rest without a role. */
const crowd = (count: number) =>
  Array.from({ length: count }, (_, i) => member(i, i % 3 === 0 ? ['r1'] : i % 3 === 1 ? ['r2'] : []));

beforeEach(() => {
  drawn.length = 0;
});
afterEach(cleanup);

describe('MemberList', () => {
  it('heads each group with its role and count, highest role first, and says when there is nobody', () => {
    const { container, rerender } = render(<MemberList {...props(crowd(7))} />);
    const heads = [...container.querySelectorAll('.member-group-head')].map((h) => h.textContent);
    expect(heads).toEqual(['Модераторы — 3', 'Игроки — 2', 'Участники — 2']);
    expect((container.querySelector('.member-group-head') as HTMLElement).style.color).toBe('rgb(255, 0, 0)');
    expect(container.querySelectorAll('.member-list > button')).toHaveLength(7);
    rerender(<MemberList {...props([])} />);
    expect(container.querySelector('.member-empty')?.textContent).toBe('Участников нет');
  });

  it('keeps a few hundred nodes at 10,000 members, every heading and count included', () => {
    const { container } = render(<MemberList {...props(crowd(10_000))} />);
    const heads = [...container.querySelectorAll('.member-group-head')].map((h) => h.textContent);
    expect(heads).toEqual(['Модераторы — 3334', 'Игроки — 3333', 'Участники — 3333']);
    const nodes = container.querySelectorAll('*').length;
    expect(nodes).toBeGreaterThan(50);
    expect(nodes).toBeLessThan(800);
    // The first rows are drawn; the spacer after them stands for the rest of the group.
    expect(container.querySelector('.member-list > button .member-name-text')?.textContent).toBe('user0');
    expect(container.querySelectorAll('.member-list-spacer').length).toBeGreaterThan(0);
  });

  it('draws the rows the reader scrolled to and not the ones far above', async () => {
    const { container } = render(<MemberList {...props(crowd(3_000))} />);
    const card = container.querySelector('.member-card') as HTMLElement;
    // What layout would give: a 600 px list scrolled far down, each group's list where the rows put it.
    const lists = [...card.querySelectorAll('.member-list')] as HTMLElement[];
    const tops = [30, 30 + 46_000 + 38, 30 + 2 * (46_000 + 38)];
    card.style.overflowY = 'auto';
    Object.defineProperty(card, 'clientHeight', { value: 600 });
    card.scrollTop = tops[1] + 46 * 500;
    card.getBoundingClientRect = () => ({ top: 0, bottom: 600 }) as DOMRect;
    lists.forEach((list, g) => {
      list.getBoundingClientRect = () => ({ top: tops[g] - card.scrollTop }) as DOMRect;
    });
    await act(async () => {
      fireEvent.scroll(card);
      await new Promise((resolve) => requestAnimationFrame(() => resolve(null)));
    });
    const names = [...card.querySelectorAll('.member-name-text')].map((n) => n.textContent);
    // Row 500 of the players (every third from u1) is in view; the first moderators are not drawn.
    expect(names).toContain(`user${1 + 3 * 500}`);
    expect(names).not.toContain('user0');
    expect(names.length).toBeLessThan(100);
  });

  it('redraws only the row whose presence changed, and shows the own row from the own entry', () => {
    const members = crowd(12);
    const own: Presence = { activityName: 'Шахматы', streaming: false, status: 'online' };
    const presences: Record<string, Presence> = {
      u3: { activityName: null, streaming: false, status: 'idle' },
      u4: { activityName: null, streaming: true, status: 'online' },
    };
    const base = props(members, { presences, ownPresence: own });
    const { container, rerender } = render(<MemberList {...base} />);
    expect(drawn).toHaveLength(12);
    drawn.length = 0;
    // A frame for u3: a new map in which only u3's entry is new.
    const next = { ...presences, u3: { activityName: 'Го', streaming: false, status: 'dnd' } };
    rerender(<MemberList {...base} presences={next} />);
    expect(drawn).toEqual(['user3#0001']);
    const row = (name: string) =>
      [...container.querySelectorAll('.member-list > button')].find((b) => b.textContent?.includes(name))!;
    expect(row('user3').querySelector('.member-activity')?.textContent).toBe('Го');
    expect(row('user4').querySelector('.member-activity')?.textContent).toBe('Трансляция');
    expect(row('user0').querySelector('.member-activity')?.textContent).toBe('Шахматы');
  });

  it('opens a profile on a row and the tagged server on its tag alone', () => {
    const tagged = { ...member(1), server_tag: 'ТЕГ', server_tag_id: 's9' } as Member;
    const p = props([member(0), tagged]);
    const { container } = render(<MemberList {...p} />);
    const rows = container.querySelectorAll('.member-list > button');
    fireEvent.click(rows[0]);
    expect(p.onOpenProfile).toHaveBeenCalledWith('u0');
    fireEvent.click(rows[1].querySelector('.server-tag.is-link')!);
    expect(p.onOpenTaggedServer).toHaveBeenCalledWith('s9');
    expect(p.onOpenProfile).toHaveBeenCalledTimes(1);
  });
});

describe('member window', () => {
  // Rows of 44 px with 2 px gaps: row i spans [46 i, 46 i + 44).
  const tops = rowTops(new Array(10).fill(44));

  it.each([
    ['the band before the list', -500, -1, { start: 0, end: 0 }],
    ['the first row only', 0, 44, { start: 0, end: 1 }],
    ['inside a gap meets no row', 44.5, 45.5, { start: 1, end: 1 }],
    ['rows 2 to 4', 100, 200, { start: 2, end: 5 }],
    ['the last rows and beyond', 400, 10_000, { start: 8, end: 10 }],
    ['past the end', 2_000, 3_000, { start: 10, end: 10 }],
  ])('%s', (_, from, to, range) => {
    expect(rowsInBand(tops, from, to)).toEqual(range);
  });

  it('sizes a spacer so that the row after it stands where it would', () => {
    // Rows 0..2 replaced: the spacer and the list's gap after it end where row 3 begins.
    expect(spacerPx(tops, 0, 3) + 2).toBe(tops[3]);
    expect(spacerPx(tops, 7, 10)).toBe(3 * 44 + 2 * 2);
    expect(spacerPx(tops, 4, 4)).toBe(0);
  });
});
