/**
 * Screens and windows that the shell offers for a native share (`list_capture_sources`) and the
 * picker's rules over them. The picker leaves other programs' window titles alone: the shell's
 * capture-window marker commands are not called from the page.
 */
import type { ScreenQuality } from './screenQuality';

export type CaptureKind = 'screen' | 'window';

export interface CaptureSource {
  id: number;
  kind: CaptureKind;
  title: string;
  app_name: string;
  /** A JPEG data URL, or null without a preview. */
  thumbnail: string | null;
  is_primary: boolean;
}

export type PickedSource = { kind: 'screen'; screenId: number } | { kind: 'window'; windowId: number };

export const pickerQualityOptions: ReadonlyArray<{ value: ScreenQuality; label: string }> = [
  { value: 'auto', label: 'Авто' },
  { value: '480p', label: '480p' },
  { value: '720p', label: '720p' },
  { value: '1080p', label: '1080p' },
];

export const screenFpsOptions: readonly number[] = [15, 30, 60];

export const LIST_FAILED = 'Не удалось получить список источников';

const THUMBNAIL_PREFIX = 'data:image/jpeg;base64,';
const isUint32 = (v: unknown): v is number => typeof v === 'number' && Number.isInteger(v) && v >= 0 && v <= 0xffffffff;

/**
 * The shell's answer as records; an entry that is not a capture source is left out, and a
 * preview is kept only as the JPEG data URL the shell makes, never as an address to load.
 */
export function captureSourcesOf(answer: unknown): CaptureSource[] {
  if (!Array.isArray(answer)) return [];
  const sources: CaptureSource[] = [];
  for (const entry of answer) {
    const r = (entry ?? {}) as Record<string, unknown>;
    if (!isUint32(r.id) || (r.kind !== 'screen' && r.kind !== 'window')) continue;
    sources.push({
      id: r.id,
      kind: r.kind,
      title: typeof r.title === 'string' ? r.title : '',
      app_name: typeof r.app_name === 'string' ? r.app_name : '',
      thumbnail: typeof r.thumbnail === 'string' && r.thumbnail.startsWith(THUMBNAIL_PREFIX) ? r.thumbnail : null,
      is_primary: r.is_primary === true,
    });
  }
  return sources;
}

/** A window always; a screen only when it is the primary one (others come later). */
export function isSelectable(source: CaptureSource): boolean {
  return source.kind === 'window' || source.is_primary;
}

/** The selection after a list arrives: the one held, else the primary screen, else none. */
export function initialSelection(sources: readonly CaptureSource[], held: CaptureSource | null): CaptureSource | null {
  return held ?? sources.find((s) => s.kind === 'screen' && s.is_primary) ?? null;
}

export function sameSource(a: CaptureSource | null, b: CaptureSource | null): boolean {
  return a !== null && b !== null && a.kind === b.kind && a.id === b.id;
}

export function pickedSourceOf(source: CaptureSource): PickedSource {
  return source.kind === 'window' ? { kind: 'window', windowId: source.id } : { kind: 'screen', screenId: source.id };
}

/** The failure's text when it is an error object, else the fixed text. */
export function listFailureText(error: unknown): string {
  return error instanceof Error && error.message ? error.message : LIST_FAILED;
}

export async function listCaptureSources(): Promise<CaptureSource[]> {
  const { invoke } = await import('../../framework/core');
  return captureSourcesOf(await invoke('list_capture_sources'));
}
