/** The channel settings' kind: the channel they were opened for; the dialog acts on that channel only. */
import { closeOverlay, openOverlay } from '../../core/overlays';
import type { Channel } from '../../core/records';

declare module '../../core/overlays' {
  interface OverlayKinds {
    channelSettings: Channel;
  }
}

export const openChannelSettings = (channel: Channel) => openOverlay('channelSettings', channel);
export const closeChannelSettings = () => closeOverlay('channelSettings');
