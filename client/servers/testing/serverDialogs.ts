/** What the server dialogs of the overlay store carry, as the tests read it. */
import { useOverlays } from '../../core/overlays';
import '../rail/serverDialogsState';

export const serverDialogs = () => {
  const open = useOverlays.getState().open;
  return {
    created: open.serverCreated ?? null,
    invite: open.serverInvite ?? null,
    deleting: open.serverDelete ?? null,
    profile: open.serverProfile ?? null,
  };
};
