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

// React's `onChange` of a text field answers its `change` events as well as its `input` events; the
// view library listens to `input` alone, as a typing user fires them.
const typedInto = (element: Document | Node | Element | Window) =>
  (element instanceof HTMLInputElement && !/^(checkbox|radio|file)$/.test(element.type)) ||
  element instanceof HTMLTextAreaElement;

export const fireEvent: typeof dispatch = Object.assign(
  (element: Parameters<typeof dispatch>[0], event: Event) => dispatch(element, event),
  dispatch,
  {
    change: (element: Parameters<typeof dispatch.change>[0], init?: object) =>
      typedInto(element)
        ? [dispatch.change(element, init), dispatch.input(element)][1]
        : dispatch.change(element, init),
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
