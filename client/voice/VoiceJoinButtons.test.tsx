import { act, cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { useAppStore } from '../core/store';
import { fakeFetch, routes } from '../core/testing/fakeFetch';
import { ChannelPanel } from '../servers/channels/ChannelPanel';
import { fakeRooms } from './testing/fakeRoom';
import { VoiceJoinPill } from './VoiceJoinButtons';
import { layoutVoiceViews } from './voiceViews';
import { VoiceRoomClient } from './room/VoiceRoomClient';
import { resetVoiceSessionForTests, useVoiceStore } from './voiceSession';
import { useActiveServerStore } from '../servers/activeServer';

vi.mock('../core/sounds', async (original) => ({
  ...(await original<typeof import('../core/sounds')>()),
  playSound: () => undefined,
}));

let rooms: ReturnType<typeof fakeRooms>;

beforeEach(() => {
  rooms = fakeRooms('me');
  resetVoiceSessionForTests((callbacks) => new VoiceRoomClient(callbacks, rooms.factory));
  vi.stubGlobal('RTCPeerConnection', class {});
  fakeFetch(routes({ 'POST /channels/v1/voice-token': { json: { url: 'wss://m', token: 't' } } }));
  useAppStore.setState({
    session: { accessToken: 'acc', refreshToken: 'ref' },
    user: { id: 'me', username: 'demo', discriminator: '0001', email: 'd@z.test', verified: true },
    servers: [{ id: 's1', name: 'Орбита', owner_id: 'someone-else', verified: false }],
    activeServerId: 's1',
    activeChannelId: 't1',
  });
  useActiveServerStore.setState({
    channels: [
      { id: 't1', server_id: 's1', name: 'общий', channel_type: 'text' },
      { id: 'v1', server_id: 's1', name: 'Эфир', channel_type: 'voice' },
    ],
  });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('the header join button', () => {
  it.each([
    ['not joined', {}, 'Войти в голос', false, false],
    ['joined here', { joinedVoiceChannelId: 'v1' }, 'Выйти из голоса', false, true],
    ['joining anywhere', { voiceJoining: true, joinedVoiceChannelId: 'v9' }, 'Подключаюсь…', true, false],
  ])('%s', (_, state, text, disabled, active) => {
    useVoiceStore.setState(state);
    render(<VoiceJoinPill channelId="v1" />);
    const button = screen.getByRole<HTMLButtonElement>('button');
    expect([button.textContent, button.disabled, button.classList.contains('is-active')]).toEqual([
      text,
      disabled,
      active,
    ]);
  });

  it('joins, then leaves', async () => {
    render(<VoiceJoinPill channelId="v1" />);
    await act(async () => fireEvent.click(screen.getByRole('button')));
    await vi.waitFor(() =>
      expect(useVoiceStore.getState()).toMatchObject({ joinedVoiceChannelId: 'v1', voiceJoining: false }),
    );
    await act(async () => fireEvent.click(screen.getByText('Выйти из голоса')));
    await vi.waitFor(() => expect(useVoiceStore.getState().joinedVoiceChannelId).toBeNull());
    expect(rooms.last().disconnectCalls).toHaveLength(1);
  });
});

describe('the voice rows of the channel list', () => {
  it('offer every member a join button, which joins without a drag', async () => {
    render(<ChannelPanel voice={layoutVoiceViews} />);
    expect(screen.queryAllByTitle('Войти в голос')).toHaveLength(1);
    await act(async () => fireEvent.click(screen.getByTitle('Войти в голос')));
    await vi.waitFor(() => expect(useVoiceStore.getState().joinedVoiceChannelId).toBe('v1'));
    expect(useAppStore.getState().activeChannelId).toBe('v1');
    expect(screen.getByTitle('Выйти из голоса')).toBeTruthy();
  });
});
