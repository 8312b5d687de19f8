/** The two full-window overlays of this area, by their zones: discovery and quests. */
import type { ReactNode } from 'react';
import type { Zone } from '../core/types';
import { closeOverlayZone } from '../messages/layout';
import { openServer } from '../servers/serverList';
import { DiscoverOverlay } from './DiscoverOverlay';
import { joinDiscoveredServer, loadDiscoverServers } from './discovery';
import { QuestsOverlay } from './QuestsOverlay';

export const homeOverlays: Partial<Record<Zone, ReactNode>> = {
  discover: (
    <DiscoverOverlay
      load={loadDiscoverServers}
      onJoin={joinDiscoveredServer}
      onOpen={openServer}
      onClose={closeOverlayZone}
    />
  ),
  quests: <QuestsOverlay onClose={closeOverlayZone} />,
};
