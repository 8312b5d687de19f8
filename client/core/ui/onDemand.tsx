/**
 * The shared widgets that open on a click (a menu, a one-field prompt), as chunks of their own for
 * the views that are drawn at once. Views that are chunks themselves import the widgets directly.
 */
import type { ComponentProps } from 'react';
import type { ContextMenu as Menu } from './ContextMenu';
import { lazyView } from './lazyView';
import type { PromptDialog as Prompt } from './PromptDialog';

export const ContextMenu = lazyView<ComponentProps<typeof Menu>>(() =>
  import('./ContextMenu').then((m) => m.ContextMenu),
);
export const PromptDialog = lazyView<ComponentProps<typeof Prompt>>(() =>
  import('./PromptDialog').then((m) => m.PromptDialog),
);
