import { act, cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../../core/store';
import { installFakeShell, removeFakeShell } from '../../framework/test/fakeShell';
import { emptyVoiceState, type MediaTile } from '../model';
import { drawVideoFrames, ScreenTileGrid, ScreenTileGridConnected, type ScreenTileGridProps } from './ScreenTileGrid';
import { resetVoiceSessionForTests, useVoiceStore } from '../voiceSession';

class FakeStream {
  constructor(readonly tracks: unknown[]) {}
}

const track = (id: string) => ({ id, kind: 'video' }) as unknown as MediaStreamTrack;

const tile = (identity: string, patch: Partial<MediaTile> = {}): MediaTile => ({
  identity,
  name: `имя ${identity}`,
  track: track(`t-${identity}`),
  audioIdentity: identity,
  paused: false,
  ...patch,
});

let plays: number;
let pauses: number;
let drawn: number;

function renderGrid(patch: Partial<ScreenTileGridProps> = {}) {
  const props: ScreenTileGridProps = {
    screenShares: [],
    cameras: [],
    localIdentity: 'me',
    participantVolumes: {},
    onSetParticipantVolume: vi.fn(),
    onSetOwnScreenHeight: vi.fn(),
    onStopScreen: vi.fn(),
    onStopCamera: vi.fn(),
    ...patch,
  };
  const view = render(<ScreenTileGrid {...props} />);
  return { props, view };
}

const tileOf = (kind: string, identity: string) =>
  document.querySelector<HTMLElement>(`.screen-tile[data-kind="${kind}"][data-identity="${identity}"]`)!;

beforeEach(() => {
  plays = 0;
  pauses = 0;
  drawn = 0;
  vi.stubGlobal('MediaStream', FakeStream);
  vi.spyOn(HTMLMediaElement.prototype, 'play').mockImplementation(async () => {
    plays += 1;
  });
  vi.spyOn(HTMLMediaElement.prototype, 'pause').mockImplementation(() => {
    pauses += 1;
  });
  vi.spyOn(HTMLCanvasElement.prototype, 'getContext').mockImplementation(
    () => ({ drawImage: () => (drawn += 1) }) as never,
  );
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
  removeFakeShell();
});

describe('the tile grid', () => {
  it('shows nothing without tiles, else screens first, then cameras', () => {
    const { props, view } = renderGrid();
    expect(view.container.innerHTML).toBe('');
    view.rerender(<ScreenTileGrid {...props} screenShares={[tile('u2')]} cameras={[tile('me'), tile('u3')]} />);
    const grid = screen.getByRole('region', { name: 'Трансляции и камеры' });
    expect([...grid.querySelectorAll('.screen-tile')].map((t) => t.getAttribute('data-kind'))).toEqual([
      'screen',
      'camera',
      'camera',
    ]);
  });

  it("shows the user's native share as the own tile: caption, quality choice and stop, no volume", () => {
    const { props } = renderGrid({ screenShares: [tile('me', { audioIdentity: 'me:screen' })] });
    const own = tileOf('screen', 'me');
    expect(within(own).getByText('Вы транслируете')).toBeTruthy();
    expect(within(own).queryByRole('slider')).toBeNull();
    fireEvent.click(within(own).getByRole('button', { name: 'Остановить показ' }));
    expect(props.onStopScreen).toHaveBeenCalled();
  });

  it('sends the chosen height of the own tile, and starts at "Авто" each time the tile is shown', () => {
    const own = [tile('me')];
    const { props, view } = renderGrid({ screenShares: own });
    const select = screen.getByRole<HTMLSelectElement>('combobox', { name: 'Качество вашей трансляции' });
    expect([...select.options].map((o) => o.textContent)).toEqual(['Авто', '1080p', '720p', '480p']);
    fireEvent.change(select, { target: { value: '720' } });
    expect(props.onSetOwnScreenHeight).toHaveBeenCalledWith(720);
    view.rerender(<ScreenTileGrid {...props} screenShares={[]} cameras={[tile('u9')]} />);
    view.rerender(<ScreenTileGrid {...props} screenShares={own} />);
    expect(screen.getByRole<HTMLSelectElement>('combobox', { name: 'Качество вашей трансляции' }).value).toBe('0');
  });

  it("gives other people's screens the page's volume for their audio identity, 100 % until set", () => {
    const { props } = renderGrid({
      screenShares: [tile('u2'), tile('u3', { audioIdentity: 'u3:screen' }), tile('u4')],
      participantVolumes: { 'u3:screen': 40, u3: 10, u4: 25 },
    });
    const sliders = screen.getAllByRole<HTMLInputElement>('slider', { name: 'Громкость трансляции' });
    expect(sliders.map((s) => s.value)).toEqual(['100', '40', '25']);
    expect(tileOf('screen', 'u2').textContent).toContain('100%');
    fireEvent.change(sliders[1], { target: { value: '75' } });
    expect(props.onSetParticipantVolume).toHaveBeenCalledWith('u3:screen', 75);
  });

  it("sets a person's voice from their camera tile, and turns the own camera off", () => {
    const { props } = renderGrid({ cameras: [tile('me'), tile('u2')], participantVolumes: { u2: 30 } });
    fireEvent.change(within(tileOf('camera', 'u2')).getByRole('slider'), { target: { value: '55' } });
    expect(props.onSetParticipantVolume).toHaveBeenCalledWith('u2', 55);
    const own = tileOf('camera', 'me');
    expect(within(own).queryByRole('button', { name: 'Пауза' })).toBeNull();
    fireEvent.click(within(own).getByRole('button', { name: 'Выключить камеру' }));
    expect(props.onStopCamera).toHaveBeenCalled();
  });

  it('pauses only this view, says so, and keeps a new track paused', () => {
    const { props, view } = renderGrid({ screenShares: [tile('u2')] });
    const started = plays;
    fireEvent.click(screen.getByRole('button', { name: 'Пауза' }));
    expect(pauses).toBe(1);
    expect(screen.getByText(/На паузе/).textContent).toBe('На паузе (только у вас)');
    view.rerender(<ScreenTileGrid {...props} screenShares={[tile('u2', { track: track('other') })]} />);
    expect(plays).toBe(started);
    fireEvent.click(screen.getByRole('button', { name: 'Продолжить' }));
    expect(plays).toBe(started + 1);
    expect(screen.queryByText(/На паузе/)).toBeNull();
  });

  it("shows the sender's pause without the local note", () => {
    renderGrid({ cameras: [tile('me', { paused: true })] });
    expect(screen.getByText(/На паузе/).textContent).toBe('На паузе');
  });

  it('goes full screen over the page and back with Escape, asking the shell and ignoring its refusal', async () => {
    const shell = installFakeShell();
    renderGrid({ screenShares: [tile('u2')] });
    fireEvent.click(screen.getByRole('button', { name: 'На весь экран' }));
    expect(tileOf('screen', 'u2').classList.contains('is-fullscreen')).toBe(true);
    fireEvent.keyDown(window, { key: 'Escape' });
    expect(tileOf('screen', 'u2').classList.contains('is-fullscreen')).toBe(false);
    await vi.waitFor(() =>
      expect(shell.calls.map((c) => [c.command, c.args.value])).toEqual([
        ['plugin:window|set_fullscreen', true],
        ['plugin:window|set_fullscreen', false],
      ]),
    );
    expect(screen.getByRole('button', { name: 'На весь экран' })).toBeTruthy();
  });

  it('hides the screens while the voice focus flag is set, cameras stay', () => {
    resetVoiceSessionForTests();
    useAppStore.setState({ voiceFocusOpen: true, user: { id: 'me' } as never });
    useVoiceStore.setState({
      voiceRoomState: { ...emptyVoiceState(), screenShares: [tile('u2')], cameras: [tile('u3')] },
    });
    const view = render(<ScreenTileGridConnected />);
    expect(document.querySelectorAll('.screen-tile')).toHaveLength(1);
    expect(tileOf('camera', 'u3')).toBeTruthy();
    act(() => useVoiceStore.setState({ voiceRoomState: { ...emptyVoiceState(), screenShares: [tile('u2')] } }));
    expect(view.container.innerHTML).toBe('');
  });
});

describe('drawing a screen onto its canvas', () => {
  function fakeVideo(withFrameCallback: boolean) {
    const video = document.createElement('video');
    const frames = video as unknown as {
      requestVideoFrameCallback?: (cb: () => void) => number;
      cancelVideoFrameCallback?: (id: number) => void;
    };
    const pending = new Map<number, () => void>();
    let next = 1;
    Object.defineProperty(video, 'readyState', { value: 2 });
    Object.defineProperty(video, 'videoWidth', { value: 0, configurable: true });
    if (withFrameCallback) {
      frames.requestVideoFrameCallback = (cb: () => void) => {
        pending.set(next, cb);
        return next++;
      };
      frames.cancelVideoFrameCallback = (id: number) => void pending.delete(id);
    }
    const frame = () => {
      const callbacks = [...pending.values()];
      pending.clear();
      for (const cb of callbacks) cb();
    };
    return { video, pending, frame };
  }

  it('draws at the video size, 1280 × 720 until it is known, once per video frame', () => {
    const { video, pending, frame } = fakeVideo(true);
    const canvas = document.createElement('canvas');
    const stop = drawVideoFrames(video, canvas);
    expect([canvas.width, canvas.height, drawn]).toEqual([1280, 720, 1]);
    Object.defineProperty(video, 'videoWidth', { value: 1920 });
    Object.defineProperty(video, 'videoHeight', { value: 1080 });
    frame();
    expect([canvas.width, canvas.height, drawn]).toEqual([1920, 1080, 2]);
    // play and loadedmetadata restart the chain instead of adding another
    video.dispatchEvent(new Event('play'));
    video.dispatchEvent(new Event('loadedmetadata'));
    expect(pending.size).toBe(1);
    stop();
    expect(pending.size).toBe(0);
    video.dispatchEvent(new Event('play'));
    expect(pending.size).toBe(0);
  });

  it('falls back on animation frames where the video has no frame callback', () => {
    const requested = vi.spyOn(window, 'requestAnimationFrame').mockReturnValue(7);
    const cancelled = vi.spyOn(window, 'cancelAnimationFrame').mockImplementation(() => undefined);
    const { video } = fakeVideo(false);
    const stop = drawVideoFrames(video, document.createElement('canvas'));
    expect(requested).toHaveBeenCalledTimes(1);
    stop();
    expect(cancelled).toHaveBeenCalledWith(7);
  });
});
