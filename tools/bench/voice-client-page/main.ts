// The client's own voice room (`VoiceRoomClient`, with the real livekit-client) alone in a page:
// the voice benchmark joins it to a room and counts the remote voices it plays.
import { Track } from 'livekit-client';
import { VoiceRoomClient } from '../../../client/voice/room/VoiceRoomClient';

const errors: string[] = [];
const client = new VoiceRoomClient({ onState: () => undefined, onError: (text) => errors.push(text) });

/** Whether each element moved its clock over `ms`: a voice that plays does. */
async function advancing(elements: HTMLMediaElement[], ms: number): Promise<boolean[]> {
  const before = elements.map((e) => e.currentTime);
  await new Promise((resolve) => setTimeout(resolve, ms));
  return elements.map((e, i) => e.currentTime > before[i]);
}

declare global {
  interface Window {
    voiceClient: {
      join(url: string, token: string): Promise<void>;
      leave(): Promise<void>;
      dropSignal(): Promise<void>;
      voices(): Promise<{
        published: number;
        subscribed: number;
        elements: number;
        playing: number;
        errors: string[];
      }>;
    };
  }
}

window.voiceClient = {
  join: (url, token) => client.connect(url, token, true),
  leave: () => client.disconnect(),
  /** Closes the signalling socket, as a loaded machine's missed pings do; the room connects again. */
  dropSignal: async () => {
    await (client.room as unknown as { simulateScenario(s: string): Promise<void> } | null)?.simulateScenario(
      'signal-reconnect',
    );
  },
  /**
   * The remote microphones the room knows of, those it has subscribed, the audio elements the client holds for
   * them, and how many of those are in the page, playing a live track.
   */
  async voices() {
    const room = client.room;
    let published = 0;
    let subscribed = 0;
    for (const participant of room?.remoteParticipants.values() ?? []) {
      const microphone = participant.getTrackPublication(Track.Source.Microphone);
      if (microphone) published += 1;
      if (microphone?.track) subscribed += 1;
    }
    const elements = [...client.audioEls.values()];
    const live = elements.filter((e) => {
      const track = (e.srcObject as MediaStream | null)?.getAudioTracks()[0];
      return e.isConnected && !e.paused && track?.readyState === 'live';
    });
    const moving = await advancing(live, 600);
    return { published, subscribed, elements: elements.length, playing: moving.filter(Boolean).length, errors };
  },
};
