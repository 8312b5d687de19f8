import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../core/store';
import {
  closeOverlayZone,
  gridTemplate,
  initialLayout,
  noteZone,
  resetLayout,
  resizedWidth,
  setChatZoom,
  startPanelResize,
  useLayoutStore,
} from './layout';

describe('stored layout preferences', () => {
  const cases: [string, Record<string, string>, Partial<ReturnType<typeof initialLayout>>][] = [
    [
      'empty storage',
      {},
      { channelPanelWidth: 288, rightPanelWidth: 320, chatZoom: 1, focusMode: false, density: 'cozy', fontScale: 100 },
    ],
    [
      'widths below the start range',
      { zorvant_channel_panel_width: '250', zorvant_right_panel_width_v2: '200' },
      { channelPanelWidth: 260, rightPanelWidth: 280 },
    ],
    [
      'widths above it',
      { zorvant_channel_panel_width: '500', zorvant_right_panel_width_v2: '9000' },
      { channelPanelWidth: 380, rightPanelWidth: 420 },
    ],
    [
      'texts that are not numbers',
      { zorvant_channel_panel_width: 'abc', zorvant_right_panel_width_v2: '', zorvant_chat_zoom: 'NaN' },
      { channelPanelWidth: 288, rightPanelWidth: 320, chatZoom: 1 },
    ],
    ['an infinite width', { zorvant_channel_panel_width: 'Infinity' }, { channelPanelWidth: 288 }],
    ['zoom too large', { zorvant_chat_zoom: '2' }, { chatZoom: 1.25 }],
    ['zoom too small', { zorvant_chat_zoom: '0.5' }, { chatZoom: 0.85 }],
    [
      'focus and density in their on forms',
      { zorvant_focus_mode: '1', zorvant_message_density: 'compact' },
      { focusMode: true, density: 'compact' },
    ],
    [
      'near misses of those forms',
      { zorvant_focus_mode: 'true', zorvant_message_density: 'Compact' },
      { focusMode: false, density: 'cozy' },
    ],
    ['a listed font scale', { zorvant_ui_font_scale: '125' }, { fontScale: 125 }],
    ['an unlisted font scale', { zorvant_ui_font_scale: '120' }, { fontScale: 100 }],
    ['a font scale that is not a number', { zorvant_ui_font_scale: 'big' }, { fontScale: 100 }],
  ];

  it.each(cases)('%s', (_, stored, expected) => {
    for (const [key, value] of Object.entries(stored)) localStorage.setItem(key, value);
    expect(initialLayout()).toMatchObject(expected);
  });
});

describe('grid columns', () => {
  it.each([
    ['home', false, '86px minmax(0, 1fr)'],
    ['home', true, '86px minmax(0, 1fr)'],
    ['server', true, '86px minmax(360px, 1fr)'],
    ['settings', true, '86px minmax(360px, 1fr)'],
    ['server', false, '86px 300px 6px minmax(360px, 1fr) 6px 400px'],
    ['discover', false, '86px 300px 6px minmax(360px, 1fr) 6px 400px'],
  ] as const)('zone %s, focus %s', (zone, focus, template) => {
    expect(gridTemplate(zone, focus, 300, 400)).toBe(template);
  });
});

describe('panel resize', () => {
  it.each([
    ['channels', 288, 100, 300],
    ['channels', 288, -100, 240],
    ['channels', 288, 5, 293],
    ['right', 320, -50, 370],
    ['right', 320, 200, 280],
    ['right', 320, -500, 420],
  ] as const)('%s from %i by %i gives %i', (panel, start, dx, width) => {
    expect(resizedWidth(panel, start, dx)).toBe(width);
  });

  it('stores every step of a drag and stops at the button release', () => {
    resetLayout();
    startPanelResize('channels', { clientX: 500, preventDefault: () => undefined });
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 510 }));
    expect(localStorage.getItem('zorvant_channel_panel_width')).toBe('298');
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 450 }));
    expect(useLayoutStore.getState().channelPanelWidth).toBe(240);
    window.dispatchEvent(new MouseEvent('mouseup'));
    window.dispatchEvent(new MouseEvent('mousemove', { clientX: 520 }));
    expect(useLayoutStore.getState().channelPanelWidth).toBe(240);
    // Dragged below the start range, it comes back raised at the next start.
    expect(initialLayout().channelPanelWidth).toBe(260);
  });
});

describe('chat zoom', () => {
  it('keeps two decimals through steps and clamps', () => {
    resetLayout();
    for (let i = 0; i < 3; i += 1) setChatZoom(useLayoutStore.getState().chatZoom + 0.05);
    expect(localStorage.getItem('zorvant_chat_zoom')).toBe('1.15');
    setChatZoom(3);
    expect(useLayoutStore.getState().chatZoom).toBe(1.25);
  });
});

describe('closing an overlay', () => {
  beforeEach(() => resetLayout());
  afterEach(() => useAppStore.getState().setActiveZone('server'));

  const visit = (...zones: Parameters<typeof noteZone>[0][]) => {
    for (const zone of zones) {
      useAppStore.getState().setActiveZone(zone);
      noteZone(zone);
    }
  };

  it.each([
    [['settings'], 'home'],
    [['server', 'settings'], 'server'],
    [['home', 'discover', 'quests'], 'home'],
    [['home', 'server', 'quests', 'settings'], 'server'],
  ] as const)('after %j returns to %s', (zones, base) => {
    visit(...zones);
    closeOverlayZone();
    expect(useAppStore.getState().activeZone).toBe(base);
  });
});
