// Frames per second through the whole feed path (parse, dispatch, store writes, effects) with a
// channel of 1,000 messages open, one frame at a time and as the feed applies frames that arrive
// together. One bench op is 1,000 `message.create` frames; an op that loses a frame throws, so a
// reported figure is one without dropped frames.
import { bench, describe } from 'vitest';
import { api } from '../api';
import { handleRealtimeFrame, handleRealtimeFrames } from './realtime';
import { parseRealtimeFrame } from './realtimeDispatch';
import { useAppStore } from '../store';
import { openServerChannels } from '../testing/openChannels';
import { useChannelMessagesStore } from '../../messages/list/channelMessages';
import type { Message } from '../records';

const BATCH = 1_000;
const message = (id: string, author: string): Message => ({
  id,
  channel_id: 'c1',
  author_id: author,
  content: `сообщение ${id} с упоминанием @кого-то`,
  attachments: [],
  created_at: '2026-01-01T00:00:00Z',
});
const loaded = Array.from({ length: 1_000 }, (_, i) => message(`old${i}`, 'u2'));
const loadedReactions = Object.fromEntries(loaded.map((m) => [m.id, []]));
let serial = 0;

api.mentionCounts = async () => [];
useAppStore.setState({
  session: { accessToken: 'tok', refreshToken: 'r' },
  user: { id: 'me', username: 'mira', discriminator: '0001', email: '', verified: true },
  activeChannelId: 'c1',
});
// The open channel is one of the active server's: the feed follows it only then.
openServerChannels('c1');

const frameText = (i: number) =>
  JSON.stringify({ op: 'message.create', d: { message: message(`m${(serial += 1)}`, i % 2 ? 'me' : 'u2') } });

function reset(): void {
  useChannelMessagesStore.setState({
    messages: loaded,
    reactionSummaries: loadedReactions,
    attachmentsByMessage: {},
    channelPins: [],
  });
}

function check(): void {
  if (useChannelMessagesStore.getState().messages.length !== loaded.length + BATCH)
    throw new Error('a frame was dropped');
}

describe('realtime dispatch', () => {
  bench(`${BATCH} message.create frames one at a time into a channel of 1,000 messages`, () => {
    reset();
    for (let i = 0; i < BATCH; i += 1) handleRealtimeFrame(parseRealtimeFrame(frameText(i)), 'tok');
    check();
  });

  bench(`${BATCH} message.create frames in batches of 50 into a channel of 1,000 messages`, () => {
    reset();
    for (let i = 0; i < BATCH; i += 50) {
      const frames = Array.from({ length: 50 }, (_, k) => parseRealtimeFrame(frameText(i + k)));
      handleRealtimeFrames(frames, 'tok');
    }
    check();
  });
});
