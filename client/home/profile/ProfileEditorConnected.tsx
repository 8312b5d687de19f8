/** The root view's side of the profile editor: upload, gallery, saving and wearing a tag. */
import { useMemo } from 'react';
import { api } from '../../core/api';
import { useAppStore } from '../../core/store';
import { saveAccount } from '../account/account';
import { ProfileEditor, type TaggedServer } from './ProfileEditor';
import { closeProfileEditor } from './profileEditorState';
import { useOverlay } from '../../core/overlays';
import { sessionToken } from '../../core/sessionRequest';

const upload = (file: File) => api.uploadImage(sessionToken(), file);

const loadCosmetics = async () => {
  const accessToken = sessionToken();
  return accessToken ? api.cosmetics(accessToken) : [];
};

/** Wearing takes effect at once; a failure is silent and the picker keeps what the record says. */
async function wearServerTag(serverId: string | null): Promise<void> {
  const accessToken = sessionToken();
  if (!accessToken) return;
  try {
    await api.wearServerTag(accessToken, serverId);
    const user = await api.me(accessToken);
    if (sessionToken() === accessToken) useAppStore.getState().setUser(user);
  } catch {
    // the record still names the tag worn before
  }
}

export function ProfileEditorConnected() {
  const open = useOverlay('profileEditor') !== undefined;
  const user = useAppStore((s) => s.user);
  const servers = useAppStore((s) => s.servers);
  const tagged = useMemo<TaggedServer[]>(
    () =>
      servers
        .filter((s) => typeof s.tag === 'string' && s.tag !== '')
        .map((s) => ({ id: s.id, name: s.name, tag: s.tag as string, tag_icon_url: s.tag_icon_url })),
    [servers],
  );
  if (!open) return null;
  return (
    <ProfileEditor
      user={user}
      onClose={closeProfileEditor}
      onUpload={upload}
      onLoadCosmetics={loadCosmetics}
      onSave={saveAccount}
      taggedServers={tagged}
      onWearServerTag={(id) => void wearServerTag(id)}
    />
  );
}
