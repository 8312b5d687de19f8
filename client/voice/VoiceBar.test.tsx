import { cleanup, fireEvent, render, screen, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../core/store';
import { useActiveServerStore } from '../servers/activeServer';
import type { Channel } from '../core/records';
import { ChannelVoiceMembers } from './ChannelVoiceMembers';
import { JoinedVoiceBox } from './JoinedVoiceBox';
import { pttKeyLabel } from './microphoneRule';
import { emptyVoiceState, type MediaTile, type VoiceParticipant } from './model';
import { VoiceBar, VoiceBarConnected, type VoiceBarProps } from './VoiceBar';
import { resetVoiceSessionForTests, useVoiceStore } from './voiceSession';

vi.mock('../core/sounds', async (original) => ({
  ...(await original<typeof import('../core/sounds')>()),
  playSound: () => undefined,
}));

const channel: Channel = { id: 'v1', server_id: 's1', name: 'Эфир', channel_type: 'voice' };

const participant = (identity: string, patch: Partial<VoiceParticipant> = {}): VoiceParticipant => ({
  identity,
  name: identity === 'me' ? 'demo' : `гость ${identity}`,
  isLocal: identity === 'me',
  isSpeaking: false,
  micEnabled: true,
  isScreenSharing: false,
  cameraEnabled: false,
  volume: 1,
  ...patch,
});

const tile = (identity: string): MediaTile => ({
  identity,
  name: identity,
  track: {} as MediaStreamTrack,
  audioIdentity: identity,
  paused: false,
});

function renderBar(patch: Partial<VoiceBarProps> = {}) {
  const props: VoiceBarProps = {
    joinedVoiceChannel: channel,
    voiceMuted: false,
    voiceDeafened: false,
    voiceInputMode: 'vad',
    pttKey: '',
    participants: [participant('me'), participant('u2')],
    screenSharing: false,
    cameraOn: false,
    participantVolumes: {},
    onSetMuted: vi.fn(),
    onSetDeafened: vi.fn(),
    onSetParticipantVolume: vi.fn(),
    onSetInputMode: vi.fn(),
    onSetPttKey: vi.fn(),
    onToggleScreen: vi.fn(),
    onToggleCamera: vi.fn(),
    onLeave: vi.fn(),
    ...patch,
  };
  render(<VoiceBar {...props} />);
  return props;
}

const bar = () => screen.getByRole('region', { name: 'Голосовой штаб' });
const button = (name: string) => screen.getByRole<HTMLButtonElement>('button', { name });

beforeEach(() => {
  resetVoiceSessionForTests();
  useAppStore.setState({
    user: { id: 'me', username: 'demo', discriminator: '0001', email: 'd@z.test', verified: true },
    voiceFocusOpen: false,
  });
  useActiveServerStore.setState({ channels: [channel] });
});
afterEach(cleanup);

describe('the talk-key label', () => {
  it.each([
    ['', 'Назначить'],
    ['ShiftRight', 'Shift'],
    ['ControlLeft', 'Ctrl'],
    ['AltRight', 'Alt'],
    ['Space', 'Пробел'],
    ['Digit7', '7'],
    ['KeyV', 'V'],
    ['F8', 'F8'],
    ['Numpad5', 'Numpad5'],
  ])('%j reads %s', (code, label) => {
    expect(pttKeyLabel(code)).toBe(label);
  });
});

describe('the voice bar', () => {
  it.each([
    ['connected', false, false, 'Подключено'],
    ['muted', true, false, 'Микрофон выключен'],
    ['deafened (which mutes too)', true, true, 'Звук отключен'],
    ['that it reconnects while the room gets its connection back, muted or not', true, false, 'Переподключение…', true],
  ])('reads %s', (_, muted, deafened, status, reconnecting = false) => {
    renderBar({ voiceMuted: muted, voiceDeafened: deafened, reconnecting });
    expect(within(bar()).getByText(status)).toBeTruthy();
    const mic = muted ? button('Включить микрофон') : button('Выключить микрофон');
    expect(mic.classList.contains('is-active')).toBe(muted);
  });

  it.each<[string, Partial<VoiceBarProps>, keyof VoiceBarProps, unknown]>([
    ['Выключить микрофон', {}, 'onSetMuted', true],
    ['Включить микрофон', { voiceMuted: true }, 'onSetMuted', false],
    ['Заглушить всех', {}, 'onSetDeafened', true],
    ['Включить звук', { voiceDeafened: true, voiceMuted: true }, 'onSetDeafened', false],
    ['Включить камеру', {}, 'onToggleCamera', true],
    ['Выключить камеру', { cameraOn: true }, 'onToggleCamera', false],
    ['Показать экран', {}, 'onToggleScreen', true],
    ['Остановить показ экрана', { screenSharing: true }, 'onToggleScreen', false],
  ])('"%s" calls its action with the opposite state', (name, state, callback, value) => {
    const props = renderBar(state);
    fireEvent.click(button(name));
    expect(props[callback]).toHaveBeenCalledWith(value);
  });

  it('hangs up', () => {
    const props = renderBar();
    fireEvent.click(button('Завершить'));
    expect(props.onLeave).toHaveBeenCalled();
  });

  it('lists the participants, the user first with " (вы)", with their marks', () => {
    renderBar({
      voiceMuted: true,
      participants: [
        participant('me', { micEnabled: true }),
        participant('u2', { micEnabled: false, cameraEnabled: true, isScreenSharing: true, isSpeaking: true }),
      ],
    });
    const [me, other] = within(screen.getByRole('list', { name: 'Участники голоса' })).getAllByRole('listitem');
    expect(me.textContent).toContain('demo (вы)');
    expect(within(me).getByLabelText('Микрофон выключен')).toBeTruthy();
    expect(within(me).queryByRole('button', { name: 'Громкость участника' })).toBeNull();
    expect(other.classList.contains('is-speaking')).toBe(true);
    for (const mark of ['Микрофон выключен', 'Камера включена', 'Транслирует экран'])
      expect(within(other).getByLabelText(mark)).toBeTruthy();
  });

  it("opens one participant slider at a time and sets that participant's volume", () => {
    const props = renderBar({
      participants: [participant('me'), participant('u2', { volume: 0.5 }), participant('u3')],
      participantVolumes: { u3: 0 },
    });
    const [first, second] = screen.getAllByRole('button', { name: 'Громкость участника' });
    expect(second.querySelector('.lucide-volume-x')).not.toBeNull();
    expect(first.querySelector('.lucide-volume-x')).toBeNull();
    fireEvent.click(first);
    expect(screen.getByText('Громкость 50%')).toBeTruthy();
    fireEvent.click(second);
    expect(screen.queryByText('Громкость 50%')).toBeNull();
    const slider = screen.getByRole<HTMLInputElement>('slider');
    expect(slider.value).toBe('0');
    fireEvent.change(slider, { target: { value: '35' } });
    expect(props.onSetParticipantVolume).toHaveBeenCalledWith('u3', 35);
  });

  it('switches the input mode and shows the talk key in push-to-talk', () => {
    const props = renderBar({ voiceInputMode: 'ptt', pttKey: 'ShiftRight' });
    const group = screen.getByRole('group', { name: 'Режим входа' });
    expect(within(group).getByText('По кнопке').classList.contains('is-active')).toBe(true);
    fireEvent.click(within(group).getByText('По голосу'));
    expect(props.onSetInputMode).toHaveBeenCalledWith('vad');
    const key = screen.getByTitle('Нажмите, затем нажмите нужную клавишу');
    expect(key.textContent).toBe('Shift');
    fireEvent.click(key);
    expect(key.textContent).toBe('Нажмите клавишу…');
    fireEvent.keyDown(window, { code: 'KeyT' });
    expect(props.onSetPttKey).toHaveBeenCalledWith('KeyT');
  });

  it("follows the joined channel: gone while it is not in the active server's list", () => {
    useVoiceStore.setState({ joinedVoiceChannelId: 'v1' });
    const view = render(<VoiceBarConnected />);
    expect(bar()).toBeTruthy();
    useActiveServerStore.setState({ channels: [] });
    view.rerender(<VoiceBarConnected />);
    expect(screen.queryByRole('region', { name: 'Голосовой штаб' })).toBeNull();
  });

  it('holds its rows and the five actions, and no way into the settings of its own', () => {
    useVoiceStore.setState({ joinedVoiceChannelId: 'v1', voiceInputMode: 'ptt' });
    render(<VoiceBarConnected />);
    const rows = [...bar().children].map((row) => row.className);
    expect(rows).toEqual(['voice-bar-top', 'voice-mode', 'voice-ptt-key', 'voice-actions']);
    expect(within(bar().querySelector('.voice-bar-top')!).queryByRole('button')).toBeNull();
    const actions = within(bar().querySelector<HTMLElement>('.voice-actions')!).getAllByRole('button');
    expect(actions.map((b) => b.title)).toEqual([
      'Выключить микрофон',
      'Заглушить всех',
      'Включить камеру',
      'Показать экран',
      'Завершить',
    ]);
    expect(screen.queryByRole('button', { name: /Настройки/ })).toBeNull();
  });
});

describe('the joined-voice box and the participants under the channel', () => {
  const sharing = () =>
    useVoiceStore.setState({
      joinedVoiceChannelId: 'v1',
      voiceRoomState: {
        ...emptyVoiceState(),
        connected: true,
        participants: [participant('me'), participant('u2', { isScreenSharing: true })],
        screenShares: [tile('u2')],
      },
    });

  it('shows the channel and leaves from the box', () => {
    useVoiceStore.setState({ joinedVoiceChannelId: 'v1' });
    render(<JoinedVoiceBox />);
    expect(document.querySelector('.account-voice')?.textContent).toContain('В голосе — Эфир');
    expect(screen.queryByText('Скрыть трансляцию')).toBeNull();
  });

  it('offers the stream buttons for a remote share, and one click hides every screen', () => {
    sharing();
    render(
      <>
        <JoinedVoiceBox />
        <ChannelVoiceMembers channelId="v1" />
      </>,
    );
    const stream = button('Трансляция экрана');
    expect([stream.title, stream.classList.contains('is-active')]).toEqual(['Скрыть трансляцию', true]);
    fireEvent.click(screen.getByText('Скрыть трансляцию'));
    expect(useAppStore.getState().voiceFocusOpen).toBe(true);
    expect(screen.getByText('Показать трансляцию')).toBeTruthy();
    expect([stream.title, stream.classList.contains('is-active')]).toEqual(['Показать трансляцию', false]);
    fireEvent.click(stream);
    expect(useAppStore.getState().voiceFocusOpen).toBe(false);
  });

  it("shows the user's entry deafened with both crossed icons, and lists nothing under other channels", () => {
    sharing();
    useVoiceStore.setState({ voiceMuted: true, voiceDeafened: true });
    render(
      <>
        <ChannelVoiceMembers channelId="v1" />
        <ChannelVoiceMembers channelId="v2" />
      </>,
    );
    const lists = screen.getAllByRole('list', { name: 'Участники голоса' });
    expect(lists).toHaveLength(1);
    const [me, other] = within(lists[0]).getAllByRole('listitem');
    expect(me.textContent).toContain('demo (вы)');
    expect(within(me).getByLabelText('Микрофон выключен')).toBeTruthy();
    expect(within(me).getByLabelText('Звук выключен')).toBeTruthy();
    expect(within(other).queryByLabelText('Звук выключен')).toBeNull();
  });

  it("draws a member's avatar and role colour, an address that is not http(s) as the initial", () => {
    sharing();
    useActiveServerStore.setState({
      serverMembers: [
        { user_id: 'u2', username: 'гость', avatar_url: 'javascript:alert(1)', role_ids: ['r1'] },
        { user_id: 'me', username: 'demo', avatar_url: 'https://cdn.test/me.png' },
      ],
      serverRoles: [{ id: 'r1', name: 'Модератор', color: '#3ba55d', position: 1 }],
    } as never);
    useAppStore.setState({
      user: {
        id: 'me',
        username: 'demo',
        discriminator: '0001',
        email: 'd@z.test',
        verified: true,
        avatar_url: 'https://cdn.test/me.png',
      },
    });
    render(<ChannelVoiceMembers channelId="v1" />);
    const [me, other] = screen.getAllByRole('listitem');
    expect(me.querySelector('img')?.getAttribute('src')).toBe('https://cdn.test/me.png');
    expect(other.querySelector('img')).toBeNull();
    expect(other.querySelector('.cvm-avatar')?.textContent).toBe('Г');
    expect((other.querySelector('.cvm-name') as HTMLElement).style.color).toBe('rgb(59, 165, 93)');
  });

  it('opens the profile on a right click instead of the page menu', () => {
    sharing();
    const open = vi.fn();
    render(<ChannelVoiceMembers channelId="v1" onOpenProfile={open} />);
    const [, other] = screen.getAllByRole('listitem');
    expect(other.title).toBe('ПКМ — профиль участника');
    const shown = fireEvent.contextMenu(other);
    expect(shown).toBe(false);
    expect(open).toHaveBeenCalledWith('u2');
  });
});
