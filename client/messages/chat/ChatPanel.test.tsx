import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { useAppStore } from '../../core/store';
import { fakeFetch } from '../../core/testing/fakeFetch';
import { attachmentsByMessage } from '../../core/attachmentViews';
import { ChatPanel } from './ChatPanel';
import { resetChannelMessagesState, useChannelMessagesStore } from '../list/channelMessages';
import { resetComposer } from '../composer/composerState';
import { loadPickers } from '../pickers/pickersLoader';
import { useReactionsStore } from '../reactions/reactions';
import { useServerEmojiStore } from '../../servers/profile/serverEmoji';
import type { Message } from '../../core/records';
import { closeAllOverlays } from '../../core/overlays';
import { useActiveServerStore } from '../../servers/activeServer';
import { freshPage } from '../../core/testing/openChannels';

const message: Message = {
  id: 'm1',
  channel_id: 'c1',
  author_id: 'u2',
  content: 'смотри :kotik:',
  attachments: [
    {
      id: 'a1',
      file_name: 'кот.png',
      content_type: 'image/png',
      size_bytes: 10,
      storage_url: 'https://cdn.example/kot.png',
      kind: 'image',
    },
  ],
  created_at: '2024-01-01T00:00:00Z',
};

beforeEach(async () => {
  freshPage();
  const app = useAppStore.getState();
  app.setSession({ accessToken: 't', refreshToken: 'r' });
  useActiveServerStore.setState({ channels: [{ id: 'c1', server_id: 's1', name: 'общий', channel_type: 'text' }] });
  app.setActiveServerId('s1');
  app.setActiveChannelId('c1');
  resetChannelMessagesState();
  useChannelMessagesStore.setState({
    messages: [message],
    attachmentsByMessage: attachmentsByMessage([message]),
    reactionSummaries: { m1: [{ emoji_name: '👍', count: 2, reacted_by_me: false }] },
  });
  useServerEmojiStore.setState({
    serverId: 's1',
    emojis: [{ id: 'e1', name: 'kotik', image_url: 'https://cdn.example/kotik.svg' }],
  });
  useReactionsStore.setState({ reactorNames: {} });
  closeAllOverlays();
  resetComposer();
  fakeFetch(() => ({ json: [] }));
  await loadPickers();
});
afterEach(cleanup);

describe('ChatPanel', () => {
  it('draws a message’s files, its reactions and its server emoji, with the typing line under the list', () => {
    const { container } = render(<ChatPanel />);
    const row = container.querySelector('[data-message-id="m1"]')!;
    expect(row.querySelector('.attachment-grid img')!.getAttribute('src')).toBe('https://cdn.example/kot.png');
    expect(row.querySelector('.reaction-row')!.textContent).toBe('👍 2');
    expect(row.querySelector('.message-content img')!.getAttribute('src')).toBe('https://cdn.example/kotik.svg');
    expect(
      container.querySelector('.message-list + .typing-indicator, .message-list ~ .typing-indicator'),
    ).not.toBeNull();
  });

  it('opens the reaction picker from the add button, without server emoji, and closes it on the layer', async () => {
    const { container } = render(<ChatPanel />);
    fireEvent.click(screen.getByTitle('Добавить реакцию'), { clientX: 40, clientY: 50 });
    const box = await screen.findByRole('dialog', { name: 'Добавить реакцию' });
    expect(box.className).toBe('reaction-picker panel-surface');
    expect(box.querySelector('.emoji-picker')).not.toBeNull();
    expect(box.textContent).not.toContain('Эмодзи сервера');
    fireEvent.click(box);
    expect(container.querySelector('.reaction-picker')).not.toBeNull();
    fireEvent.contextMenu(container.querySelector('.reaction-picker-overlay')!);
    expect(container.querySelector('.reaction-picker-overlay')).toBeNull();
  });
});
