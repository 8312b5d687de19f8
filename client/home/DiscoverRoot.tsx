/** The discovery overlay wired to the service and the server list. */
import { closeOverlayZone } from '../messages/layout';
import { openServer } from '../servers/serverList';
import { DiscoverOverlay } from './DiscoverOverlay';
import { joinDiscoveredServer, loadDiscoverServers } from './discovery';

export function DiscoverRoot() {
  return (
    <DiscoverOverlay
      load={loadDiscoverServers}
      onJoin={joinDiscoveredServer}
      onOpen={openServer}
      onClose={closeOverlayZone}
    />
  );
}
