import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { fakeFetch, routes } from '../../core/testing/fakeFetch';
import { useActiveServerStore } from '../../servers/activeServer';
import { ChannelPanel } from '../../servers/channels/ChannelPanel';
import { closeCreateChannel } from '../../servers/channels/CreateChannelDialog';
import type { ChannelType } from '../../core/records';
import { ch, openServerS1 } from '../../servers/testing/channelFixtures';
import { ChatPanelSlot } from './layoutSlots';

beforeEach(() => {
  openServerS1();
  useActiveServerStore.setState({ serverMembers: [], serverRoles: [] });
});
afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe("the empty server's buttons", () => {
  it.each([
    ['Текстовый канал', 'text'],
    ['Голосовой канал', 'voice'],
  ])('%s opens the create-channel dialog of that type for the active server', async (label, type) => {
    const { calls } = fakeFetch(
      routes({ 'POST /servers/s1/channels': { json: { ...ch('n1', type as ChannelType), name: 'новый' } } }),
    );
    render(
      <>
        <ChannelPanel />
        <ChatPanelSlot />
      </>,
    );
    expect(document.querySelector('.welcome-dialog')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: label }));
    const dialog = document.querySelector('.welcome-dialog') as HTMLElement;
    expect(dialog.querySelector('h2')?.textContent).toBe(label);
    fireEvent.change(dialog.querySelector('input')!, { target: { value: 'новый' } });
    fireEvent.submit(dialog);
    await vi.waitFor(() => expect(calls.some((c) => c.path === '/servers/s1/channels')).toBe(true));
    expect(calls.find((c) => c.path === '/servers/s1/channels')?.body).toMatchObject({
      name: 'новый',
      channel_type: type,
    });
    closeCreateChannel();
  });
});
