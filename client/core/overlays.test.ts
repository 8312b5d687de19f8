import { renderHook } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import {
  anyOverlayOpen,
  closeAllOverlays,
  closeOverlay,
  openOverlay,
  openOverlayInstead,
  overlayNow,
  keepOverSignOut,
  toggleOverlay,
  useClosedWithView,
  useOverlays,
} from './overlays';
import { signOut } from './session/session';

// Kinds of the test's own, declared the way the features declare theirs.
declare module './overlays' {
  interface OverlayKinds {
    testNote: { text: string };
    testPanel: true;
    testOther: string;
  }
}

const open = () => useOverlays.getState().open;

afterEach(closeAllOverlays);

describe('the overlay store', () => {
  it('opens a kind with what it carries, replaces it on a second open and closes it', () => {
    openOverlay('testNote', { text: 'a' });
    expect(overlayNow('testNote')).toEqual({ text: 'a' });
    openOverlay('testNote', { text: 'b' });
    expect(overlayNow('testNote')).toEqual({ text: 'b' });
    closeOverlay('testNote');
    expect(overlayNow('testNote')).toBeUndefined();
    expect(open()).toEqual({});
  });

  it('keeps several kinds open at once; closing one leaves the others', () => {
    openOverlay('testNote', { text: 'a' });
    openOverlay('testPanel');
    expect(open()).toEqual({ testNote: { text: 'a' }, testPanel: true });
    closeOverlay('testPanel');
    expect(open()).toEqual({ testNote: { text: 'a' } });
  });

  it('opens one kind in place of another in one step', () => {
    openOverlay('testOther', 'server 1');
    const seen: string[][] = [];
    const stop = useOverlays.subscribe((s) => seen.push(Object.keys(s.open)));
    openOverlayInstead(['testOther'], 'testNote', { text: 'for server 1' });
    stop();
    expect(seen).toEqual([['testNote']]);
  });

  it('toggles a kind that carries nothing', () => {
    toggleOverlay('testPanel');
    expect(overlayNow('testPanel')).toBe(true);
    toggleOverlay('testPanel');
    expect(overlayNow('testPanel')).toBeUndefined();
  });

  it('closes the kinds of a view when the view goes, and leaves the others', () => {
    const view = renderHook(() => useClosedWithView('testPanel', 'testNote'));
    openOverlay('testPanel');
    openOverlay('testOther', 'elsewhere');
    view.rerender();
    expect(overlayNow('testPanel')).toBe(true);
    view.unmount();
    expect(open()).toEqual({ testOther: 'elsewhere' });
  });

  it('leaves the state alone when what is closed was not open', () => {
    const before = useOverlays.getState();
    closeOverlay('testNote', 'testPanel');
    expect(useOverlays.getState()).toBe(before);
  });

  it.each([
    ['nothing open, asked of all', [], undefined, false],
    ['one open, asked of all', ['testPanel'], undefined, true],
    ['one open, asked of others', ['testPanel'], ['testNote', 'testOther'], false],
    ['one open, asked of a list that holds it', ['testOther'], ['testNote', 'testOther'], true],
  ] as const)('tells whether anything is open: %s', (_name, opened, kinds, expected) => {
    for (const kind of opened) {
      if (kind === 'testPanel') openOverlay(kind);
      else openOverlay(kind, 'x');
    }
    expect(anyOverlayOpen(kinds)(useOverlays.getState())).toBe(expected);
  });

  it('closes every kind when the session ends', async () => {
    openOverlay('testNote', { text: 'of the last account' });
    openOverlay('testPanel');
    await signOut();
    expect(open()).toEqual({});
    expect(anyOverlayOpen()(useOverlays.getState())).toBe(false);
  });

  it('leaves open over the end of a session the kinds kept over it', async () => {
    keepOverSignOut('testOther');
    openOverlay('testNote', { text: 'of the last account' });
    openOverlay('testOther', 'no account’s');
    await signOut();
    expect(open()).toEqual({ testOther: 'no account’s' });
  });
});
