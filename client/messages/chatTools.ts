/** The chat header's tools that need no view: zoom, focus mode and the slow-mode pill. */
import { setChatZoom, setFocusMode, useLayoutStore } from './layout';

export const ZOOM_STEP = 0.05;

export function zoomChat(step: number): void {
  setChatZoom(Math.round((useLayoutStore.getState().chatZoom + step) * 100) / 100);
}

export const toggleFocusMode = () => setFocusMode(!useLayoutStore.getState().focusMode);

/** 5400 → "2ч", 90 → "2м", 30 → "30с"; halves round up. */
export function slowmodeLabel(seconds: number): string {
  if (seconds >= 3600) return `${Math.round(seconds / 3600)}ч`;
  if (seconds >= 60) return `${Math.round(seconds / 60)}м`;
  return `${seconds}с`;
}
