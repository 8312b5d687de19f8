import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { resetScreenShareSessionForTests } from './screen/screenShareSession';
import { deviceLabel, inputProfileOf, levelOf, profilePatch, VoiceSettingsCard } from './VoiceSettings';
import { resetVoiceSessionForTests, startVoiceSession } from './voiceSession';

interface FakeDevices {
  getUserMedia?: ReturnType<typeof vi.fn>;
  enumerateDevices: ReturnType<typeof vi.fn>;
  addEventListener: (type: string, listener: () => void) => void;
  removeEventListener: (type: string, listener: () => void) => void;
  listeners: Set<() => void>;
}

const stopped: string[] = [];
const stream = (id: string) => ({ getTracks: () => [{ stop: () => stopped.push(id) }] }) as unknown as MediaStream;
const device = (kind: MediaDeviceKind, deviceId: string, label = '') => ({ kind, deviceId, label, groupId: '' });

let media: FakeDevices;
let contexts: { closed: boolean }[];
let stopSession: () => void;

function installDevices(devices = [device('audioinput', 'mic-default-1', 'Встроенный микрофон')]) {
  const listeners = new Set<() => void>();
  media = {
    getUserMedia: vi.fn(async () => stream('listing')),
    enumerateDevices: vi.fn(async () => devices),
    addEventListener: (_, l) => listeners.add(l),
    removeEventListener: (_, l) => listeners.delete(l),
    listeners,
  };
  Object.defineProperty(navigator, 'mediaDevices', { value: media, configurable: true });
}

class FakeAudioContext {
  closed = false;
  constructor() {
    contexts.push(this);
  }
  createAnalyser() {
    return { fftSize: 0, getByteTimeDomainData: (bytes: Uint8Array) => bytes.fill(200) };
  }
  createMediaStreamSource() {
    return { connect: () => undefined };
  }
  async close() {
    this.closed = true;
  }
}

const stored = (key: string) => localStorage.getItem(key);
const select = (name: string) => screen.getByRole<HTMLSelectElement>('combobox', { name });

async function openCard() {
  const view = render(<VoiceSettingsCard />);
  await act(async () => undefined);
  return view;
}

beforeEach(() => {
  stopped.length = 0;
  contexts = [];
  resetVoiceSessionForTests();
  resetScreenShareSessionForTests();
  stopSession = startVoiceSession();
  installDevices();
  vi.stubGlobal('AudioContext', FakeAudioContext);
  vi.stubGlobal('requestAnimationFrame', () => 1);
  vi.stubGlobal('cancelAnimationFrame', () => undefined);
});
afterEach(() => {
  cleanup();
  stopSession();
  vi.unstubAllGlobals();
  Reflect.deleteProperty(navigator, 'mediaDevices');
});

describe("the card's rules", () => {
  it.each([
    ['silence', [128, 128, 128], 0],
    ['full scale down', [128, 0, 128], 100],
    ['full scale up', [255], 100],
    ['a peak of 91', [128 + 91], 100],
    ['a peak of 90', [128 - 90], 98],
    ['a peak of 10', [138, 120], 11],
  ])('level of %s is %i', (_, bytes, level) => {
    expect(levelOf(bytes)).toBe(level);
  });

  it.each([
    [true, true, true, 'isolation'],
    [false, false, false, 'studio'],
    [true, false, false, 'custom'],
    [false, true, true, 'custom'],
  ])('filters %s %s %s make the profile %s', (noiseSuppression, echoCancellation, autoGainControl, profile) => {
    expect(inputProfileOf({ noiseSuppression, echoCancellation, autoGainControl })).toBe(profile);
  });

  it('names a device without a label by its kind and six characters of its id', () => {
    expect(deviceLabel({ label: '', deviceId: 'a1b2c3d4e5' }, 'Микрофон')).toBe('Микрофон a1b2c3');
    expect(deviceLabel({ label: 'USB', deviceId: 'a1b2c3d4e5' }, 'Динамик')).toBe('USB');
    expect(profilePatch('custom')).toEqual({ noiseSuppression: true });
  });
});

describe('the voice settings card', () => {
  it('lists the devices after asking once for the microphone, and stores a chosen one', async () => {
    installDevices([
      device('audioinput', 'mic-default-1', 'Встроенный микрофон'),
      device('audioinput', 'f00dfeed99', ''),
      device('audiooutput', 'spk-1', 'Колонки'),
      device('videoinput', 'cam-1', 'Камера'),
    ]);
    await openCard();
    expect(stopped).toEqual(['listing']);
    expect([...select('Микрофон').options].map((o) => o.textContent)).toEqual([
      'По умолчанию',
      'Встроенный микрофон',
      'Микрофон f00dfe',
    ]);
    expect([...select('Динамик').options].map((o) => o.textContent)).toEqual(['По умолчанию', 'Колонки']);
    fireEvent.change(select('Микрофон'), { target: { value: 'f00dfeed99' } });
    expect(JSON.parse(stored('zorvant_voice_prefs')!)).toMatchObject({ inputDeviceId: 'f00dfeed99' });
    fireEvent.change(select('Микрофон'), { target: { value: '' } });
    expect(JSON.parse(stored('zorvant_voice_prefs')!)).not.toHaveProperty('inputDeviceId');
  });

  it('shows the refusal on a machine without microphone access, with only the default devices', async () => {
    media.getUserMedia!.mockRejectedValue(new DOMException('denied', 'NotAllowedError'));
    await openCard();
    expect(screen.getByRole('alert').textContent).toBe(
      'Нет доступа к микрофону. Разрешите доступ в настройках системы или браузера.',
    );
    expect([...select('Микрофон').options].map((o) => o.textContent)).toEqual(['По умолчанию']);
    expect([...select('Динамик').options].map((o) => o.textContent)).toEqual(['По умолчанию']);
  });

  it('lists the devices again when they change, until it closes', async () => {
    const view = await openCard();
    expect(media.listeners.size).toBe(1);
    media.enumerateDevices.mockResolvedValue([device('audiooutput', 'hdmi', 'HDMI')]);
    await act(async () => media.listeners.forEach((l) => l()));
    expect([...select('Динамик').options].map((o) => o.textContent)).toEqual(['По умолчанию', 'HDMI']);
    view.unmount();
    expect(media.listeners.size).toBe(0);
  });

  it('stores every choice it offers', async () => {
    await openCard();
    fireEvent.change(screen.getByRole('slider'), { target: { value: '35' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Автоматически определять чувствительность ввода' }));
    fireEvent.click(within(screen.getByRole('group', { name: 'Режим входа' })).getByText('По кнопке'));
    fireEvent.change(select('Качество'), { target: { value: '1440p' } });
    fireEvent.change(select('Кадры/сек'), { target: { value: '60' } });
    fireEvent.click(screen.getByRole('checkbox', { name: 'Транслировать системный звук' }));
    expect(screen.getByText('Громкость динамика 35%')).toBeTruthy();
    expect({
      volume: stored('zorvant_voice_volume'),
      mode: stored('zorvant_voice_input_mode'),
      auto: stored('zorvant_voice_auto_sensitivity'),
      quality: stored('zorvant_screen_quality'),
      fps: stored('zorvant_screen_fps'),
      audio: stored('zorvant_screen_audio'),
    }).toEqual({ volume: '35', mode: 'ptt', auto: 'false', quality: '1440p', fps: '60', audio: 'false' });
    expect(screen.getByTitle('Нажмите, затем нажмите нужную клавишу').textContent).toBe('Назначить');
    expect([...select('Кадры/сек').options].map((o) => o.textContent)).toEqual(['15 FPS', '30 FPS', '60 FPS']);
  });

  it('goes from studio to custom: noise suppression on, the others off, the three switches shown', async () => {
    await openCard();
    const radio = (name: RegExp) => screen.getByRole<HTMLInputElement>('radio', { name });
    expect(radio(/Изоляция голоса/).checked).toBe(true);
    fireEvent.click(radio(/Пользовательский/));
    expect(radio(/Изоляция голоса/).checked).toBe(true);
    fireEvent.click(radio(/Студия/));
    expect(screen.queryByRole('checkbox', { name: 'Шумоподавление' })).toBeNull();
    fireEvent.click(radio(/Пользовательский/));
    expect(radio(/Пользовательский/).checked).toBe(true);
    expect(JSON.parse(stored('zorvant_voice_prefs')!)).toMatchObject({
      noiseSuppression: true,
      echoCancellation: false,
      autoGainControl: false,
    });
    const switches = ['Шумоподавление', 'Подавление эха', 'Авто-громкость (AGC)'].map(
      (name) => screen.getByRole<HTMLInputElement>('checkbox', { name }).checked,
    );
    expect(switches).toEqual([true, false, false]);
  });

  it('tests the chosen microphone with a live level, and releases it when the card closes', async () => {
    localStorage.setItem('zorvant_voice_prefs', JSON.stringify({ inputDeviceId: 'usb-mic' }));
    resetVoiceSessionForTests();
    let step: (() => void) | null = null;
    vi.stubGlobal('requestAnimationFrame', (cb: () => void) => ((step = cb), 1));
    const view = await openCard();
    media.getUserMedia!.mockResolvedValue(stream('test'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверка микрофона' })));
    expect(media.getUserMedia).toHaveBeenLastCalledWith({ audio: { deviceId: { exact: 'usb-mic' } } });
    act(() => step!());
    expect(screen.getByRole('meter').getAttribute('aria-valuenow')).toBe('79');
    expect(screen.getByRole('button', { name: 'Остановить проверку' })).toBeTruthy();
    view.unmount();
    expect(stopped).toContain('test');
    expect(contexts[0].closed).toBe(true);
  });

  it('stops a test from its button and shows a refused test', async () => {
    await openCard();
    media.getUserMedia!.mockResolvedValue(stream('test'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверка микрофона' })));
    fireEvent.click(screen.getByRole('button', { name: 'Остановить проверку' }));
    expect([stopped.includes('test'), contexts[0].closed]).toEqual([true, true]);
    expect(screen.getByRole('meter').getAttribute('aria-valuenow')).toBe('0');
    media.getUserMedia!.mockRejectedValue(new Error('busy'));
    await act(async () => fireEvent.click(screen.getByRole('button', { name: 'Проверка микрофона' })));
    expect(screen.getByRole('alert')).toBeTruthy();
  });
});
