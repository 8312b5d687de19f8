/**
 * The tests' renderer: the part of the React testing library's interface the tests use, over the view
 * library's own root and `act`. A render, an event and an `act` end with the renders and effects they
 * caused done, as under React's testing library.
 */
import { configure, fireEvent as dispatch, getQueriesForElement, prettyDOM } from '@testing-library/dom';
import { setImmediate } from 'node:timers';
import { options, render as draw, type ComponentChild } from 'preact';
import { act as flushAct } from 'preact/test-utils';
import type { ReactNode } from 'react';

export * from '@testing-library/dom';

// Node's own, which fake timers leave alone: a test that fakes the clock still gets its renders.
const macrotask = () => new Promise<void>((resolve) => setImmediate(resolve));
const isThenable = (value: unknown): value is PromiseLike<unknown> =>
  typeof (value as PromiseLike<unknown> | null)?.then === 'function';

// Effects run after a task instead of after the next frame, which a test's fake clock may never bring.
options.requestAnimationFrame = (run) => void setImmediate(run);

/**
 * Runs the callback and the renders and effects it causes. Awaited (an async callback, or the
 * answer awaited), it also waits a task, so that the promise chains the callback started settle,
 * with their renders and effects, before it ends.
 */
export function act<T>(callback: () => T): Promise<void>;
export function act(callback: () => unknown): PromiseLike<void> {
  let result: unknown;
  const settled = flushAct(() => {
    result = callback();
    return (isThenable(result) ? Promise.resolve(result).then(macrotask) : undefined) as void;
  });
  if (isThenable(result)) return settled;
  return { then: (done, failed) => flushAct(macrotask as () => void).then(done, failed) };
}

configure({
  // As React's testing library does: a wait ends a task after what it waited for, so that the
  // promise chains that drew it settle first.
  asyncWrapper: async (wait) => {
    const result: unknown = await wait();
    await new Promise((resolve) => setTimeout(resolve, 0));
    return result;
  },
  eventWrapper: (dispatch) => {
    let result: unknown;
    void flushAct(() => {
      result = dispatch();
    });
    return result;
  },
});

// The events as React's testing library fires them: a focus with its `focusin` (which `onFocus`
// listens to), an enter with its `over`, a selection with its focus and key. And React's `onChange`
// of a text field answers its `change` events too, where the view library listens to `input`, as a
// typing user fires them.
const typedInto = (element: unknown) =>
  (element instanceof HTMLInputElement && !/^(checkbox|radio|file)$/.test(element.type)) ||
  element instanceof HTMLTextAreaElement;

type Target = Parameters<typeof dispatch>[0];
type Init = Parameters<typeof dispatch.click>[1];
const both =
  (first: (target: Target, init?: Init) => boolean, second: (target: Target, init?: Init) => boolean) =>
  (target: Target, init?: Init) =>
    [first(target, init), second(target, init)][1];

export const fireEvent: typeof dispatch = Object.assign(
  (target: Target, event: Event) => dispatch(target, event),
  dispatch,
  {
    change: (target: Target, init?: Init) =>
      typedInto(target) ? both(dispatch.change, dispatch.input)(target, init) : dispatch.change(target, init),
    focus: both(dispatch.focusIn, dispatch.focus),
    blur: both(dispatch.focusOut, dispatch.blur),
    mouseEnter: both(dispatch.mouseEnter, dispatch.mouseOver),
    mouseLeave: both(dispatch.mouseLeave, dispatch.mouseOut),
    pointerEnter: both(dispatch.pointerEnter, dispatch.pointerOver),
    pointerLeave: both(dispatch.pointerLeave, dispatch.pointerOut),
    select: (target: Target, init?: Init) => {
      dispatch.select(target, init);
      (target as HTMLElement).focus();
      return dispatch.keyUp(target, init);
    },
  },
);

const mounted = new Set<{ container: Element; owned: boolean }>();

export interface RenderOptions {
  container?: Element;
  baseElement?: Element;
  wrapper?: (props: { children?: ReactNode }) => ReactNode;
}

export function render(ui: ReactNode, options: RenderOptions = {}) {
  const baseElement = options.baseElement ?? options.container ?? document.body;
  const owned = !options.container;
  const container = options.container ?? baseElement.appendChild(document.createElement('div'));
  mounted.add({ container, owned });
  const Wrapper = options.wrapper;
  const drawIn = (node: ReactNode) =>
    void flushAct(() => draw((Wrapper ? <Wrapper>{node}</Wrapper> : node) as ComponentChild, container));
  drawIn(ui);
  return {
    container: container as HTMLElement,
    baseElement: baseElement as HTMLElement,
    rerender: drawIn,
    unmount: () => void flushAct(() => draw(null, container)),
    asFragment: () => document.createRange().createContextualFragment(container.innerHTML),
    debug: (element: Element = baseElement) => console.log(prettyDOM(element)),
    ...getQueriesForElement(baseElement as HTMLElement),
  };
}

/** Calls a hook in a component of its own; `result.current` is its latest answer. */
export function renderHook<R, P>(hook: (props: P) => R, options: { initialProps?: P } = {}) {
  const result = { current: undefined as R };
  function Probe({ props }: { props: P }) {
    result.current = hook(props);
    return null;
  }
  const view = render(<Probe props={options.initialProps as P} />);
  return {
    result,
    rerender: (props?: P) => view.rerender(<Probe props={props as P} />),
    unmount: view.unmount,
  };
}

/** Takes down every rendered tree and the containers render made. */
export function cleanup(): void {
  for (const entry of mounted) {
    void flushAct(() => draw(null, entry.container));
    if (entry.owned) entry.container.remove();
  }
  mounted.clear();
}
