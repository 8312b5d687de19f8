/**
 * The accessibility preferences and their effect on the document: reduced motion, high contrast,
 * low saturation and the interface font size (the font size and the message density themselves are
 * kept by the layout, beside the other viewing preferences).
 */
import { declareStore } from '../../core/declareStore';
import { readStorage, writeStorage } from '../../core/storage';
import {
  FONT_SCALES,
  UI_FONT_SCALE_KEY,
  useLayoutStore,
  type FontScale,
  type MessageDensity,
} from '../../messages/layout/layout';

export const REDUCED_MOTION_KEY = 'zorvant_a11y_reduced_motion';
export const HIGH_CONTRAST_KEY = 'zorvant_a11y_high_contrast';
export const LOW_SATURATION_KEY = 'zorvant_a11y_low_saturation';

export interface AccessibilityPrefs {
  reducedMotion: boolean;
  highContrast: boolean;
  reduceSaturation: boolean;
}

const keys: Record<keyof AccessibilityPrefs, string> = {
  reducedMotion: REDUCED_MOTION_KEY,
  highContrast: HIGH_CONTRAST_KEY,
  reduceSaturation: LOW_SATURATION_KEY,
};

/** A flag is on only when its key holds "1". */
export function readAccessibility(): AccessibilityPrefs {
  return {
    reducedMotion: readStorage(REDUCED_MOTION_KEY) === '1',
    highContrast: readStorage(HIGH_CONTRAST_KEY) === '1',
    reduceSaturation: readStorage(LOW_SATURATION_KEY) === '1',
  };
}

export const useAccessibilityStore = declareStore<AccessibilityPrefs>('accessibility', { signOut: 'kept' })(
  readAccessibility,
);

export function setAccessibility(name: keyof AccessibilityPrefs, on: boolean): void {
  useAccessibilityStore.setState({ [name]: on });
}

export const densityChoices: ReadonlyArray<{ value: MessageDensity; label: string }> = [
  { value: 'cozy', label: 'Просторный' },
  { value: 'compact', label: 'Компактный' },
];

export const fontScaleChoices: ReadonlyArray<{ value: FontScale; label: string }> = [
  { value: 90, label: 'Мелкий (90%)' },
  { value: 100, label: 'Обычный (100%)' },
  { value: 110, label: 'Крупный (110%)' },
  { value: 125, label: 'Очень крупный (125%)' },
];

export const isFontScale = (value: number): value is FontScale => (FONT_SCALES as readonly number[]).includes(value);

export const accessibilityLabels: Record<keyof AccessibilityPrefs, string> = {
  reducedMotion: 'Меньше движения (отключить анимации и переходы)',
  highContrast: 'Высокий контраст (заметнее границы и текст)',
  reduceSaturation: 'Сниженная насыщенность цветов',
};

/** The root element's attributes and font size for the preferences. */
export function applyDocumentPreferences(
  prefs: AccessibilityPrefs,
  fontScale: number,
  root = document.documentElement,
) {
  root.setAttribute('data-reduced-motion', prefs.reducedMotion ? 'true' : '');
  root.setAttribute('data-contrast', prefs.highContrast ? 'high' : '');
  root.setAttribute('data-saturation', prefs.reduceSaturation ? 'low' : '');
  root.style.fontSize = `${fontScale}%`;
}

function writeDocumentPreferences(): void {
  const prefs = useAccessibilityStore.getState();
  const { fontScale } = useLayoutStore.getState();
  for (const name of Object.keys(keys) as (keyof AccessibilityPrefs)[])
    writeStorage(keys[name], prefs[name] ? '1' : '0');
  writeStorage(UI_FONT_SCALE_KEY, String(fontScale));
  applyDocumentPreferences(prefs, fontScale);
}

/**
 * Writes the four keys and applies them at once (so they exist after the first start), then again
 * after every change. Returns the stop.
 */
export function startDocumentPreferences(): () => void {
  writeDocumentPreferences();
  const offA11y = useAccessibilityStore.subscribe(writeDocumentPreferences);
  const offLayout = useLayoutStore.subscribe((next, prev) => {
    if (next.fontScale !== prev.fontScale) writeDocumentPreferences();
  });
  return () => {
    offA11y();
    offLayout();
  };
}
