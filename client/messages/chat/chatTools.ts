/** The chat header's tools that need no view: zoom, focus mode and the slow-mode pill. */
import { setChatZoom, setFocusMode, useLayoutStore } from '../layout/layout';

export const ZOOM_STEP = 0.05;

export function zoomChat(step: number): void {
  setChatZoom(Math.round((useLayoutStore.getState().chatZoom + step) * 100) / 100);
}

/** The zoom is stored once at start as well, so that its key holds the value in use from the first start. */
export function storeChatZoomAtStart(): void {
  setChatZoom(useLayoutStore.getState().chatZoom);
}

export const toggleFocusMode = () => setFocusMode(!useLayoutStore.getState().focusMode);

/** 5400 → "2ч", 90 → "2м", 30 → "30с"; halves round up. */
export function slowmodeLabel(seconds: number): string {
  if (seconds >= 3600) return `${Math.round(seconds / 3600)}ч`;
  if (seconds >= 60) return `${Math.round(seconds / 60)}м`;
  return `${seconds}с`;
}
