/**
 * Icons for views drawn many times over (the rows of the message list): the icon's SVG becomes a
 * CSS mask over the text colour, so each use is one empty element instead of an SVG tree of its
 * own. The mask is the lucide icon itself, drawn once when `maskIcon` is called (at module load,
 * never during a render) into a rule of a style sheet of our own.
 */
import type { LucideIcon } from 'lucide-react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';

let sheet: CSSStyleSheet | null | undefined;
const installed = new Set<string>();

/** The sheet the rules go into; null where the platform cannot adopt one (the icons then stay blank). */
function maskSheet(): CSSStyleSheet | null {
  if (sheet !== undefined) return sheet;
  try {
    sheet = new CSSStyleSheet();
    document.adoptedStyleSheets = [...document.adoptedStyleSheets, sheet];
  } catch {
    sheet = null;
  }
  return sheet;
}

/** The icon's SVG markup, drawn in black at `size` px. */
export function iconMarkup(Icon: LucideIcon, size: number): string {
  const box = document.createElement('div');
  const root = createRoot(box);
  flushSync(() => root.render(<Icon size={size} color="#000" aria-hidden="true" />));
  const markup = box.innerHTML;
  root.unmount();
  return markup;
}

/** The class names of `Icon` at `size` px as a mask; `name` is the icon's name in the class. */
export function maskIcon(Icon: LucideIcon, name: string, size: number): string {
  const className = `zv-icon-${name}-${size}`;
  const target = installed.has(className) ? null : maskSheet();
  if (target) {
    installed.add(className);
    const url = `data:image/svg+xml,${encodeURIComponent(iconMarkup(Icon, size))}`;
    target.insertRule(`.${className}{width:${size}px;height:${size}px;-webkit-mask-image:url("${url}")}`);
  }
  return `zv-mask-icon ${className}`;
}

/** One use of a mask icon: decoration only, hidden from assistive technology. */
export function MaskIcon({ icon }: { icon: string }) {
  return <span className={icon} aria-hidden="true" />;
}
