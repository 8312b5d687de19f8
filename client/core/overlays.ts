/**
 * Which dialogs, menus and overlays are open, each with what it was opened for. The core knows no
 * kind: each feature declares its own by extending `OverlayKinds` beside the code that opens them,
 *
 *     declare module '../../core/overlays' {
 *       interface OverlayKinds {
 *         serverProfile: Server; // what the dialog was opened for
 *         bans: true; // a kind that carries nothing
 *       }
 *     }
 *
 * Several kinds may be open at once (a prompt over the settings); opening a kind that is open
 * replaces what it carries. A session's end closes them all, what they carry being the account's,
 * but the kinds that a feature keeps over it with `keepOverSignOut` (no account's, as the what's-new card).
 */
import { declareStore } from './declareStore';
import { useEffect } from 'react';

// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled by the features' declarations
export interface OverlayKinds {}

export type OverlayKind = keyof OverlayKinds;

/** The open kinds and what each carries; a kind that is not open has no key. */
export type OpenOverlays = { [K in OverlayKind]?: OverlayKinds[K] };

/** What opening a kind takes: nothing for a kind that carries `true`. */
type OverlayArgs<K extends OverlayKind> = OverlayKinds[K] extends true ? [] : [OverlayKinds[K]];

interface OverlayState {
  open: OpenOverlays;
}

export const useOverlays = declareStore<OverlayState>('overlays', {
  sample: { open: { createChannel: { type: 'text', serverId: 's1' } } },
  signOut: () => {
    const open = useOverlays.getState().open;
    closeOverlay(...(Object.keys(open) as OverlayKind[]).filter((kind) => !keptOverSignOut.has(kind)));
  },
})(() => ({ open: {} }));

const without = (open: OpenOverlays, kinds: readonly OverlayKind[]): OpenOverlays => {
  const rest = { ...open };
  for (const kind of kinds) delete rest[kind];
  return rest;
};

/** Opens a kind with what it carries; opening an open kind replaces what it carries. */
export function openOverlay<K extends OverlayKind>(kind: K, ...args: OverlayArgs<K>): void {
  openOverlayInstead([], kind, ...args);
}

/** Opens a kind in place of others, in one step (a profile that hands its server to the delete dialog). */
export function openOverlayInstead<K extends OverlayKind>(
  closing: readonly OverlayKind[],
  kind: K,
  ...args: OverlayArgs<K>
): void {
  const carried = (args.length === 0 ? true : args[0]) as OverlayKinds[K];
  useOverlays.setState((s) => ({ open: { ...without(s.open, closing), [kind]: carried } }));
}

export function closeOverlay(...kinds: OverlayKind[]): void {
  if (kinds.some((kind) => kind in useOverlays.getState().open))
    useOverlays.setState((s) => ({ open: without(s.open, kinds) }));
}

/** Opens a kind that carries nothing, or closes it when it is open. */
export function toggleOverlay(kind: { [K in OverlayKind]: OverlayKinds[K] extends true ? K : never }[OverlayKind]) {
  if (kind in useOverlays.getState().open) closeOverlay(kind);
  else useOverlays.setState((s) => ({ open: { ...s.open, [kind]: true } }));
}

export function closeAllOverlays(): void {
  useOverlays.setState({ open: {} });
}

const keptOverSignOut = new Set<OverlayKind>();

/** Kinds that belong to no account: the end of a session leaves them open. Call once, at module level. */
export function keepOverSignOut(...kinds: OverlayKind[]): void {
  for (const kind of kinds) keptOverSignOut.add(kind);
}

/** Selects what an open kind carries, or undefined while it is closed. */
export const overlayOf =
  <K extends OverlayKind>(kind: K) =>
  (s: OverlayState): OverlayKinds[K] | undefined =>
    s.open[kind];

/** Selects whether anything is open: of the kinds given, or of all. */
export const anyOverlayOpen =
  (kinds?: readonly OverlayKind[]) =>
  (s: OverlayState): boolean =>
    kinds === undefined ? Object.keys(s.open).length > 0 : kinds.some((kind) => kind in s.open);

/** What an open kind carries, or undefined while it is closed; redraws when it opens, closes or changes. */
export function useOverlay<K extends OverlayKind>(kind: K): OverlayKinds[K] | undefined {
  return useOverlays(overlayOf(kind));
}

/** For kinds that one view opens and draws: they close when the view goes, as its own state would. */
export function useClosedWithView(...kinds: OverlayKind[]): void {
  const list = kinds.join(' ');
  useEffect(() => () => closeOverlay(...(list.split(' ') as OverlayKind[])), [list]);
}

/** What an open kind carries, read once, outside a view. */
export function overlayNow<K extends OverlayKind>(kind: K): OverlayKinds[K] | undefined {
  return useOverlays.getState().open[kind];
}
