/** The main window's grid, panel widths and the chat's viewing preferences, kept in local storage. */
import { declareStore } from '../../core/declareStore';
import { loadClampedNumber, readStorage, writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import type { Zone } from '../../core/records';

export const CHANNEL_PANEL_WIDTH_KEY = 'zorvant_channel_panel_width';
export const RIGHT_PANEL_WIDTH_KEY = 'zorvant_right_panel_width_v2';
export const CHAT_ZOOM_KEY = 'zorvant_chat_zoom';
export const FOCUS_MODE_KEY = 'zorvant_focus_mode';
export const MESSAGE_DENSITY_KEY = 'zorvant_message_density';
export const UI_FONT_SCALE_KEY = 'zorvant_ui_font_scale';

export const CHANNEL_WIDTH = { fallback: 288, min: 260, max: 380, dragMin: 240, dragMax: 300 } as const;
export const RIGHT_WIDTH = { fallback: 320, min: 280, max: 420 } as const;
export const CHAT_ZOOM = { fallback: 1, min: 0.85, max: 1.25 } as const;
export const FONT_SCALES = [90, 100, 110, 125] as const;

export type MessageDensity = 'cozy' | 'compact';
export type FontScale = (typeof FONT_SCALES)[number];
export type ResizablePanel = 'channels' | 'right';

export const OVERLAY_ZONES: readonly Zone[] = ['settings', 'quests', 'discover'];
export const isOverlayZone = (zone: Zone) => OVERLAY_ZONES.includes(zone);

export const loadChannelPanelWidth = () =>
  loadClampedNumber(CHANNEL_PANEL_WIDTH_KEY, CHANNEL_WIDTH.fallback, CHANNEL_WIDTH.min, CHANNEL_WIDTH.max);
export const loadRightPanelWidth = () =>
  loadClampedNumber(RIGHT_PANEL_WIDTH_KEY, RIGHT_WIDTH.fallback, RIGHT_WIDTH.min, RIGHT_WIDTH.max);
export const loadChatZoom = () => loadClampedNumber(CHAT_ZOOM_KEY, CHAT_ZOOM.fallback, CHAT_ZOOM.min, CHAT_ZOOM.max);
export const loadFocusMode = () => readStorage(FOCUS_MODE_KEY) === '1';
export const loadMessageDensity = (): MessageDensity =>
  readStorage(MESSAGE_DENSITY_KEY) === 'compact' ? 'compact' : 'cozy';

export function loadFontScale(): FontScale {
  const value = Number(readStorage(UI_FONT_SCALE_KEY));
  return (FONT_SCALES as readonly number[]).includes(value) ? (value as FontScale) : 100;
}

const clamp = (value: number, min: number, max: number) => Math.min(max, Math.max(min, value));

/** The width a border drag gives: the right panel widens as its border moves left. */
export function resizedWidth(panel: ResizablePanel, startWidth: number, dx: number): number {
  return panel === 'channels'
    ? clamp(startWidth + dx, CHANNEL_WIDTH.dragMin, CHANNEL_WIDTH.dragMax)
    : clamp(startWidth - dx, RIGHT_WIDTH.min, RIGHT_WIDTH.max);
}

/** Whether the zone shows the side panels at all; focus mode and the home zone leave them out. */
export function showsSidePanels(zone: Zone, focusMode: boolean): boolean {
  return zone !== 'home' && !focusMode;
}

export function gridTemplate(zone: Zone, focusMode: boolean, channelWidth: number, rightWidth: number): string {
  if (zone === 'home') return '86px minmax(0, 1fr)';
  if (focusMode) return '86px minmax(360px, 1fr)';
  return `86px ${channelWidth}px 6px minmax(360px, 1fr) 6px ${rightWidth}px`;
}

interface LayoutState {
  channelPanelWidth: number;
  rightPanelWidth: number;
  focusMode: boolean;
  chatZoom: number;
  density: MessageDensity;
  fontScale: FontScale;
  lastBaseZone: Zone;
}

export function initialLayout(): LayoutState {
  return {
    channelPanelWidth: loadChannelPanelWidth(),
    rightPanelWidth: loadRightPanelWidth(),
    focusMode: loadFocusMode(),
    chatZoom: loadChatZoom(),
    density: loadMessageDensity(),
    fontScale: loadFontScale(),
    lastBaseZone: 'home',
  };
}

export const useLayoutStore = declareStore<LayoutState>('layout', { signOut: 'kept' })(initialLayout);

/** Reads every preference again, as a fresh page load does. */
export function resetLayout(): void {
  useLayoutStore.setState(initialLayout());
}

export function setChannelPanelWidth(width: number): void {
  writeStorage(CHANNEL_PANEL_WIDTH_KEY, String(width));
  useLayoutStore.setState({ channelPanelWidth: width });
}

export function setRightPanelWidth(width: number): void {
  writeStorage(RIGHT_PANEL_WIDTH_KEY, String(width));
  useLayoutStore.setState({ rightPanelWidth: width });
}

export function setFocusMode(on: boolean): void {
  writeStorage(FOCUS_MODE_KEY, on ? '1' : '0');
  useLayoutStore.setState({ focusMode: on });
}

/** Rounds to two decimals so that steps of 0.05 never drift. */
export function setChatZoom(zoom: number): void {
  const value = Math.round(clamp(zoom, CHAT_ZOOM.min, CHAT_ZOOM.max) * 100) / 100;
  writeStorage(CHAT_ZOOM_KEY, String(value));
  useLayoutStore.setState({ chatZoom: value });
}

export function setMessageDensity(density: MessageDensity): void {
  writeStorage(MESSAGE_DENSITY_KEY, density);
  useLayoutStore.setState({ density });
}

export function setFontScale(fontScale: FontScale): void {
  writeStorage(UI_FONT_SCALE_KEY, String(fontScale));
  useLayoutStore.setState({ fontScale });
}

/** The class of the message list for the chosen density. */
export const densityClass = (density: MessageDensity) => `density-${density}`;

/** Follows the zone: every base zone it enters becomes the one the overlays close back to. */
export function noteZone(zone: Zone): void {
  if (!isOverlayZone(zone) && useLayoutStore.getState().lastBaseZone !== zone) {
    useLayoutStore.setState({ lastBaseZone: zone });
  }
}

export function closeOverlayZone(): void {
  useAppStore.getState().setActiveZone(useLayoutStore.getState().lastBaseZone);
}

/**
 * Begins a drag of a panel border. The two window listeners live until the next button release;
 * every step is stored at once, so the grid never needs to measure the document.
 */
export function startPanelResize(panel: ResizablePanel, event: { clientX: number; preventDefault: () => void }): void {
  event.preventDefault();
  const x0 = event.clientX;
  const state = useLayoutStore.getState();
  const w0 = panel === 'channels' ? state.channelPanelWidth : state.rightPanelWidth;
  const move = (e: MouseEvent) => {
    const width = resizedWidth(panel, w0, e.clientX - x0);
    if (panel === 'channels') setChannelPanelWidth(width);
    else setRightPanelWidth(width);
  };
  const up = () => {
    window.removeEventListener('mousemove', move);
    window.removeEventListener('mouseup', up);
  };
  window.addEventListener('mousemove', move);
  window.addEventListener('mouseup', up);
}
