import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { statusLabels } from '../../core/format';
import { usePresenceStore } from '../../core/presence/presence';
import { declareSessionData } from '../../core/declareStore';
import { initialFields, useAppStore } from '../../core/store';
import { fakeFetch, routes } from '../../core/testing/fakeFetch';
import type { User } from '../../core/records';
import { MarqueeText, overflows } from '../../core/ui/MarqueeText';
import { presenceChoices } from '../../core/ui/PresenceSwitcher';
import { useShellStore } from '../../shell/shellSideState';
import { AccountBar } from './AccountBar';
import { accountSubLine, ownStatusLabels } from './ownStatus';
import { overlayNow } from '../../core/overlays';
import { initialVoiceSession, useVoiceStore } from '../../voice/voiceSession';
import { emptyVoiceState, type MediaTile } from '../../voice/model';

const user: User = { id: 'u1', username: 'ivan', discriminator: '42', email: 'ivan@example.test', verified: true };

beforeEach(() => {
  useAppStore.setState({ ...initialFields(), session: { accessToken: 't', refreshToken: 'r' }, user });
  usePresenceStore.setState({ idle: false, detectedGame: null, coverUrl: null });
  useShellStore.setState({ clientVersion: '' });
  useVoiceStore.setState(initialVoiceSession());
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('status label sets', () => {
  it.each([
    ['the bar', ownStatusLabels, { online: 'В сети', idle: 'Отошёл', dnd: 'Не беспокоить', offline: 'Невидимый' }],
    ['the lists', statusLabels, { online: 'В сети', idle: 'Отошёл', dnd: 'Не беспокоить', offline: 'Не в сети' }],
    [
      'the switcher',
      Object.fromEntries(presenceChoices.map((c) => [c.status, c.label])),
      { online: 'Онлайн', idle: 'Отошел', dnd: 'Не беспокоить', offline: 'Невидимый' },
    ],
  ])('%s', (_name, labels, expected) => {
    expect(labels).toEqual(expected);
  });

  it('keeps the switcher order online, idle, dnd, offline', () => {
    expect(presenceChoices.map((c) => c.status)).toEqual(['online', 'idle', 'dnd', 'offline']);
  });
});

describe('the sub-line', () => {
  const base = { user, status: 'online', screenIdentities: [] as string[], cameraIdentities: [] as string[] };
  it.each([
    ['the tag and status', base, '#42 · В сети'],
    ['an unknown status as online', { ...base, status: 'away' }, '#42 · В сети'],
    ['a prototype key as online', { ...base, status: 'constructor' }, '#42 · В сети'],
    ['no tag without a user', { ...base, user: null, status: 'dnd' }, 'Не беспокоить'],
    ['the camera', { ...base, cameraIdentities: ['u1'] }, ' Камера включена'],
    ['the screen over the camera', { ...base, screenIdentities: ['u1'], cameraIdentities: ['u1'] }, ' Показ экрана'],
    ["another user's share as nothing", { ...base, screenIdentities: ['u2'] }, '#42 · В сети'],
  ])('shows %s', (_name, input, text) => {
    expect(accountSubLine(input).text).toBe(text);
  });
});

describe('AccountBar', () => {
  const sub = () => document.querySelector('.account-substatus')?.textContent;

  it('shows the idle status while the menu still marks the chosen one', () => {
    usePresenceStore.setState({ idle: true });
    render(<AccountBar />);
    expect(sub()).toBe('#42 · Отошёл');
    expect(document.querySelector('.account-status-dot')?.className).toContain('is-idle');
    fireEvent.click(screen.getByRole('button', { name: /ivan/ }));
    expect(screen.getByTitle('Онлайн').className).toBe('is-active');
    expect(document.querySelector('.account-menu-version')?.textContent).toBe('Зорвант —');
  });

  const tile = (identity: string) => ({ identity }) as MediaTile;
  const room = (over: { screenShares?: MediaTile[]; cameras?: MediaTile[] }) => ({ ...emptyVoiceState(), ...over });

  it('follows the voice session live and toggles through it', () => {
    render(<AccountBar />);
    act(() => useVoiceStore.setState({ voiceRoomState: room({ cameras: [tile('u1')] }), voiceMuted: true }));
    expect(sub()).toBe(' Камера включена');
    fireEvent.click(screen.getByTitle('Включить микрофон'));
    expect(useVoiceStore.getState().voiceMuted).toBe(false);
    act(() => useVoiceStore.setState({ voiceRoomState: emptyVoiceState() }));
    expect(sub()).toBe('#42 · В сети');
  });

  it("shows the own screen share over the camera, and another user's as nothing", () => {
    useVoiceStore.setState({ voiceRoomState: room({ screenShares: [tile('u1')], cameras: [tile('u1')] }) });
    render(<AccountBar />);
    expect(sub()).toBe(' Показ экрана');
    act(() => useVoiceStore.setState({ voiceRoomState: room({ screenShares: [tile('u2')] }) }));
    expect(sub()).toBe('#42 · В сети');
  });

  it('deafening mutes as well', () => {
    render(<AccountBar />);
    fireEvent.click(screen.getByTitle('Выключить звук'));
    expect(useVoiceStore.getState()).toMatchObject({ voiceDeafened: true, voiceMuted: true });
    expect(screen.getByTitle('Включить микрофон')).toBeTruthy();
  });

  it.each([
    [' Редактировать профиль', () => expect(useAppStore.getState().activeZone).toBe('settings')],
    [' Профиль', () => expect(overlayNow('profileEditor')).toBe(true)],
  ])('closes the menu and acts on %s', (label, check) => {
    render(<AccountBar />);
    fireEvent.click(document.querySelector('.account-avatar-button')!);
    fireEvent.click(screen.getByRole('menuitem', { name: label.trim() }));
    expect(document.querySelector('.account-status-pop')).toBeNull();
    check();
  });

  it('"Выйти" ends the session through every sign-out hook', async () => {
    fakeFetch(routes({ 'POST /auth/logout': { status: 204 } }));
    const hook = vi.fn();
    const off = declareSessionData('test hook', { signOut: hook });
    render(<AccountBar />);
    fireEvent.click(document.querySelector('.account-avatar-button')!);
    fireEvent.click(screen.getByRole('menuitem', { name: 'Выйти' }));
    await vi.waitFor(() => expect(useAppStore.getState().session).toBeNull());
    expect(hook).toHaveBeenCalledTimes(1);
    expect(useAppStore.getState().user).toBeNull();
    off();
  });

  it('is a menu of items, the statuses its radio items, walked with the arrows; closing it refocuses its button', () => {
    useAppStore.setState({ presenceStatus: 'idle' });
    render(<AccountBar />);
    const button = document.querySelector<HTMLElement>('.account-avatar-button')!;
    button.focus();
    fireEvent.click(button);
    const menu = screen.getByRole('menu', { name: 'Меню аккаунта' });
    const statuses = screen.getAllByRole('menuitemradio');
    expect(statuses.map((s) => [s.getAttribute('aria-label'), s.getAttribute('aria-checked')])).toEqual([
      ['Онлайн', 'false'],
      ['Отошел', 'true'],
      ['Не беспокоить', 'false'],
      ['Невидимый', 'false'],
    ]);
    expect(menu.querySelector('[role="group"] button:not([role="menuitemradio"])')).toBeNull();
    expect(document.activeElement).toBe(statuses[0]);
    fireEvent.keyDown(statuses[0], { key: 'ArrowUp' });
    expect(document.activeElement).toBe(screen.getByRole('menuitem', { name: 'Выйти' }));
    fireEvent.keyDown(document.activeElement!, { key: 'ArrowDown' });
    expect(document.activeElement).toBe(statuses[0]);
    fireEvent.click(button);
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(button);
  });

  it('choosing a status stores it and closes the menu', () => {
    render(<AccountBar />);
    fireEvent.click(document.querySelector('.account-avatar-button')!);
    fireEvent.click(screen.getByTitle('Невидимый'));
    expect(useAppStore.getState().presenceStatus).toBe('offline');
    expect(document.querySelector('.account-status-pop')).toBeNull();
    expect(sub()).toBe('#42 · Невидимый');
  });
});

describe('MarqueeText', () => {
  it.each([
    [100, 100, false],
    [102, 100, false],
    [103, 100, true],
  ])('a text of %i px in %i px scrolls: %s', (scroll, client, expected) => {
    expect(overflows(scroll, client)).toBe(expected);
  });

  function fakeLayout(width: { outer: number; inner: number }) {
    const observers: { cb: () => void; disconnected: boolean }[] = [];
    const frames = new Map<number, () => void>();
    let nextFrame = 1;
    vi.stubGlobal('requestAnimationFrame', (cb: () => void) => {
      frames.set(nextFrame, cb);
      return nextFrame++;
    });
    vi.stubGlobal('cancelAnimationFrame', (id: number) => frames.delete(id));
    vi.stubGlobal(
      'ResizeObserver',
      class {
        entry: { cb: () => void; disconnected: boolean };
        constructor(cb: () => void) {
          this.entry = { cb, disconnected: false };
          observers.push(this.entry);
        }
        observe() {}
        disconnect() {
          this.entry.disconnected = true;
        }
      },
    );
    vi.spyOn(HTMLElement.prototype, 'clientWidth', 'get').mockImplementation(() => width.outer);
    vi.spyOn(HTMLElement.prototype, 'scrollWidth', 'get').mockImplementation(() => width.inner);
    const runFrames = () =>
      act(() => {
        const pending = [...frames.values()];
        frames.clear();
        pending.forEach((f) => f());
      });
    const resize = () => act(() => observers.filter((o) => !o.disconnected).forEach((o) => o.cb()));
    return { observers, frames, runFrames, resize };
  }

  afterEach(() => vi.restoreAllMocks());

  it('starts when its box gets narrower, stops when it widens, and releases frame and observer', () => {
    const width = { outer: 200, inner: 120 };
    const layout = fakeLayout(width);
    const { unmount, rerender } = render(<MarqueeText text="Играет Шахматы" className="account-activity-text" />);
    layout.runFrames();
    expect(document.querySelector('.marquee-static')).toBeTruthy();
    expect(document.querySelectorAll('.marquee-track')).toHaveLength(0);

    width.outer = 80;
    layout.resize();
    const track = document.querySelector('.marquee-track');
    expect(track?.children).toHaveLength(2);
    expect(track?.children[1].getAttribute('aria-hidden')).toBe('true');
    expect(document.querySelector('.marquee')?.className).toBe('marquee is-scrolling account-activity-text');

    width.outer = 300;
    layout.resize();
    expect(document.querySelector('.marquee-track')).toBeNull();

    // A new text measures anew: the old observer goes, one frame waits.
    rerender(<MarqueeText text="Играет Го" />);
    expect(layout.observers.filter((o) => !o.disconnected)).toHaveLength(1);
    expect(layout.frames.size).toBe(1);
    unmount();
    expect(layout.observers.every((o) => o.disconnected)).toBe(true);
    expect(layout.frames.size).toBe(0);
  });
});
