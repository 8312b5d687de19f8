/**
 * What the code imports as `react`: Preact's compatibility layer, with what it does otherwise than
 * React where the client relies on React's way. `autoFocus` focuses the element once, when it is
 * first drawn (the attribute alone acts only as the page loads).
 */
import { options, type VNode } from 'preact';

// @ts-expect-error its types are one `export =` namespace; the code imports them as React's
export * from 'preact/compat';
export { default } from 'preact/compat';

type Ref = ((element: Element | null) => void) | { current: Element | null } | null | undefined;

const focused = new WeakSet<Element>();

const previousVNode = options.vnode;
options.vnode = (vnode: VNode) => {
  const props = vnode.props as { autoFocus?: boolean };
  if (typeof vnode.type === 'string' && props.autoFocus) {
    delete props.autoFocus;
    const ref = vnode.ref as Ref;
    vnode.ref = (element: Element | null) => {
      if (element && !focused.has(element)) {
        focused.add(element);
        (element as HTMLElement).focus();
      }
      if (typeof ref === 'function') ref(element);
      else if (ref) ref.current = element;
    };
  }
  previousVNode?.(vnode);
};
