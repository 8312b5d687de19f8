import { useEffect, useRef, useState, type RefObject } from 'react';

/**
 * How often the sign-in screen's endless motion (glows, rings, stars) moves on. Each step is a frame
 * that the engine composites over the whole window (the glows cover it) and the shell presents: under
 * a software-rendered desktop about 0.15 CPU s a frame, so at the display's rate a whole core. The
 * motion is slow (a ring turns 6° a second), so a step a second keeps its paths, durations and easing.
 */
export const MOTION_STEP_MS = 1_000;

const RISE = 'auth-rise';

/**
 * The sign-in screen's motion. Its endless animations are held by the style sheet (`is-ticked`) and
 * moved on here, a step at a time, only while the page is visible and from the second frame after it
 * became so: the first frame is drawn before anything moves, and a hidden or minimised window costs
 * nothing. A screen drawn while the page is hidden (a start: the shell shows the window once the
 * screen is drawn) comes up in place (`is-placed`); the panel rises only when the screen appears in a
 * window already on screen.
 */
export function useAuthMotion(): { ref: RefObject<HTMLElement | null>; className: string } {
  const ref = useRef<HTMLElement | null>(null);
  const [rises] = useState(() => document.visibilityState === 'visible');
  useEffect(() => {
    const screen = ref.current;
    if (!screen || typeof screen.getAnimations !== 'function') return;
    let elapsed = 0;
    let last = 0;
    let frame = 0;
    let timer: ReturnType<typeof setInterval> | undefined;
    const step = () => {
      const now = performance.now();
      elapsed += now - last;
      last = now;
      for (const animation of screen.getAnimations({ subtree: true }))
        if ((animation as CSSAnimation).animationName !== RISE) animation.currentTime = elapsed;
    };
    const stop = () => {
      cancelAnimationFrame(frame);
      clearInterval(timer);
      timer = undefined;
    };
    const follow = () => {
      stop();
      if (document.visibilityState !== 'visible') return;
      frame = requestAnimationFrame(() => {
        frame = requestAnimationFrame(() => {
          last = performance.now();
          timer = setInterval(step, MOTION_STEP_MS);
        });
      });
    };
    follow();
    document.addEventListener('visibilitychange', follow);
    return () => {
      stop();
      document.removeEventListener('visibilitychange', follow);
    };
  }, []);
  return { ref, className: rises ? 'auth-screen is-ticked' : 'auth-screen is-ticked is-placed' };
}
