/** The discovery overlay wired to the service and the server list. */
import { closeOverlayZone } from '../../messages/layout/layout';
import { openServer } from '../../servers/rail/serverList';
import { DiscoverOverlay } from './DiscoverOverlay';
import { joinDiscoveredServer, loadDiscoverServers } from './discovery';

export function DiscoverOverlayConnected() {
  return (
    <DiscoverOverlay
      load={loadDiscoverServers}
      onJoin={joinDiscoveredServer}
      onOpen={openServer}
      onClose={closeOverlayZone}
    />
  );
}
