import { act, cleanup, render } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { MOTION_STEP_MS, useAuthMotion } from './authMotion';

// jsdom has no Web Animations: the screen's animations are stand-ins whose time the hook sets.
type FakeAnimation = { animationName: string; currentTime: number | null };
let animations: FakeAnimation[];
let visibility: DocumentVisibilityState;

function setVisibility(state: DocumentVisibilityState) {
  visibility = state;
  document.dispatchEvent(new Event('visibilitychange'));
}

function Screen() {
  const { ref, className } = useAuthMotion();
  return <main ref={ref} className={className} />;
}

function mount() {
  const view = render(<Screen />);
  return { view, className: () => view.container.querySelector('main')!.className };
}

/** Runs the pending animation frames and `ms` of timers. */
function pass(ms: number) {
  act(() => {
    vi.advanceTimersByTime(ms);
  });
}

beforeEach(() => {
  vi.useFakeTimers({
    toFake: [
      'setInterval',
      'clearInterval',
      'setTimeout',
      'requestAnimationFrame',
      'cancelAnimationFrame',
      'performance',
    ],
  });
  animations = [
    { animationName: 'auth-orbit-spin', currentTime: 0 },
    { animationName: 'auth-star-twinkle', currentTime: 0 },
    { animationName: 'auth-rise', currentTime: 0 },
  ];
  visibility = 'visible';
  vi.spyOn(document, 'visibilityState', 'get').mockImplementation(() => visibility);
  Element.prototype.getAnimations = function () {
    return animations as unknown as Animation[];
  };
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
  delete (Element.prototype as Partial<Element>).getAnimations;
});

describe('the sign-in screen motion', () => {
  it.each([
    ['visible', 'auth-screen is-ticked'],
    ['hidden', 'auth-screen is-ticked is-placed'],
  ] as const)('a screen drawn while the page is %s has the classes %s', (state, classes) => {
    visibility = state;
    expect(mount().className()).toBe(classes);
  });

  it('holds the first frames still, then steps every animation but the rise', () => {
    mount();
    pass(MOTION_STEP_MS * 3);
    const [spin, star, rise] = animations;
    expect(spin.currentTime).toBeGreaterThan(0);
    expect(star.currentTime).toBe(spin.currentTime);
    expect(rise.currentTime).toBe(0);
    const before = spin.currentTime!;
    pass(MOTION_STEP_MS);
    expect(spin.currentTime! - before).toBeCloseTo(MOTION_STEP_MS, 0);
  });

  it('stops while the page is hidden and goes on from where it stopped', () => {
    mount();
    pass(MOTION_STEP_MS * 4);
    act(() => setVisibility('hidden'));
    const stopped = animations[0].currentTime!;
    pass(MOTION_STEP_MS * 20);
    expect(animations[0].currentTime).toBe(stopped);
    act(() => setVisibility('visible'));
    pass(MOTION_STEP_MS * 3);
    // The hidden time does not count: the motion goes on by the steps since it came back.
    expect(animations[0].currentTime! - stopped).toBeLessThanOrEqual(MOTION_STEP_MS * 3);
    expect(animations[0].currentTime).toBeGreaterThan(stopped);
  });

  it('starts only once a page hidden at first is shown, and stops when the screen goes', () => {
    visibility = 'hidden';
    const { view } = mount();
    pass(MOTION_STEP_MS * 10);
    expect(animations[0].currentTime).toBe(0);
    act(() => setVisibility('visible'));
    pass(MOTION_STEP_MS * 3);
    const moved = animations[0].currentTime!;
    expect(moved).toBeGreaterThan(0);
    view.unmount();
    pass(MOTION_STEP_MS * 10);
    expect(animations[0].currentTime).toBe(moved);
  });
});
