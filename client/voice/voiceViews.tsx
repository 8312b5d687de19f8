/**
 * Voice's views in the main layout, which the app root hands to it: the join buttons, the channel's
 * participants and the joined-voice box are drawn at once; the call's own views (source picker,
 * tiles, voice bar) are chunks of their own, drawn while the user is in a voice channel.
 */
import { lazyWhile } from '../core/ui/lazyView';
import type { LayoutVoiceViews } from '../messages/layout/layoutSlots';
import { ChannelVoiceMembers } from './ChannelVoiceMembers';
import { JoinedVoiceBox } from './JoinedVoiceBox';
import { VoiceChatHint, VoiceJoinPill, VoiceRowJoin } from './VoiceJoinButtons';
import { useVoiceStore } from './voiceSession';

const useInVoice = () => useVoiceStore((s) => s.joinedVoiceChannelId !== null);
const ScreenSourcePickerConnected = lazyWhile(useInVoice, () =>
  import('./screen/ScreenSourcePicker').then((m) => m.ScreenSourcePickerConnected),
);
const ScreenTileGridConnected = lazyWhile(useInVoice, () =>
  import('./screen/ScreenTileGrid').then((m) => m.ScreenTileGridConnected),
);
const VoiceBarConnected = lazyWhile(useInVoice, () => import('./VoiceBar').then((m) => m.VoiceBarConnected));

/** The call's screens at the top of the chat column. */
function VoiceStage() {
  return (
    <>
      <ScreenSourcePickerConnected />
      <ScreenTileGridConnected />
    </>
  );
}

export const layoutVoiceViews: LayoutVoiceViews = {
  RowJoin: VoiceRowJoin,
  Participants: ChannelVoiceMembers,
  Joined: JoinedVoiceBox,
  Stage: VoiceStage,
  Bar: VoiceBarConnected,
  JoinPill: VoiceJoinPill,
  ChatHint: VoiceChatHint,
};
