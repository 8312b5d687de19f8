/** The two full-window overlays of this area, by their zones: discovery and quests, each a chunk of its own. */
import type { ReactNode } from 'react';
import type { Zone } from '../../core/records';
import { lazyView } from '../../core/ui/lazyView';
import { closeOverlayZone } from '../../messages/layout/layout';
import { OverlayPlaceholder } from '../../messages/layout/layoutSlots';

const DiscoverOverlayConnected = lazyView(
  () => import('../discovery/DiscoverOverlay').then((m) => m.DiscoverOverlayConnected),
  <OverlayPlaceholder zone="discover" />,
);
const QuestsOverlay = lazyView(
  () => import('./QuestsOverlay').then((m) => m.QuestsOverlay),
  <OverlayPlaceholder zone="quests" />,
);

export const homeOverlays: Partial<Record<Zone, ReactNode>> = {
  discover: <DiscoverOverlayConnected />,
  quests: <QuestsOverlay onClose={closeOverlayZone} />,
};
