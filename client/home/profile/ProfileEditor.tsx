/** The profile editor: the five profile images from an upload or the gallery, and the server tag to wear. */
import { useState, useMemo } from 'react';
import { UserRound } from 'lucide-react';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { errorText, api } from '../../core/api';
import { cssImageUrl, mediaUrl } from '../../core/safeUrl';
import type { User } from '../../core/records';
import { CosmeticsGallery, type CosmeticItem, type CosmeticKind } from '../../core/ui/CosmeticsGallery';
import { ImageUploadField } from '../../core/ui/ImageUploadField';
import { type AccountChanges, saveAccount } from '../account/account';
import { useAppStore } from '../../core/store';
import { closeProfileEditor } from './profileEditorState';
import { useOverlay } from '../../core/overlays';
import { sessionToken } from '../../core/sessionRequest';

export interface TaggedServer {
  id: string;
  name: string;
  tag: string;
  tag_icon_url?: string | null;
}

export interface ProfileEditorProps {
  user: User | null;
  onClose: () => void;
  onUpload: (file: File) => Promise<string>;
  onLoadCosmetics: () => Promise<readonly Record<string, unknown>[]>;
  onSave: (changes: AccountChanges) => Promise<void>;
  taggedServers: readonly TaggedServer[];
  onWearServerTag: (serverId: string | null) => void;
}

type ImageField = 'avatar_url' | 'banner_url' | 'avatar_frame_url' | 'profile_background_url' | 'profile_frame_url';

export const editorKinds: readonly CosmeticKind[] = [
  'avatar',
  'banner',
  'frame',
  'profile_background',
  'profile_frame',
];

/** The text a picked gallery item fills; every kind not named fills the banner. */
export function fieldForKind(kind: string): ImageField {
  switch (kind) {
    case 'avatar':
      return 'avatar_url';
    case 'frame':
      return 'avatar_frame_url';
    case 'profile_background':
      return 'profile_background_url';
    case 'profile_frame':
      return 'profile_frame_url';
    default:
      return 'banner_url';
  }
}

const imageFields: readonly ImageField[] = [
  'avatar_url',
  'banner_url',
  'avatar_frame_url',
  'profile_background_url',
  'profile_frame_url',
];

const textsOf = (user: User | null) =>
  Object.fromEntries(imageFields.map((f) => [f, user?.[f] ?? ''])) as Record<ImageField, string>;

export function ProfileEditor(props: ProfileEditorProps) {
  const { user } = props;
  // Taken once when the dialog opens; later changes of the record leave the texts alone.
  const [texts, setTexts] = useState(() => textsOf(user));
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<Record<ImageField, string>>) => setTexts((t) => ({ ...t, ...patch }));

  const avatar = mediaUrl(texts.avatar_url);
  const frame = mediaUrl(texts.avatar_frame_url);
  const profileFrame = mediaUrl(texts.profile_frame_url);
  const initial = user?.username?.charAt(0).toUpperCase() || '?';

  const submit = async () => {
    setSaving(true);
    setError(null);
    setSaved(false);
    try {
      await props.onSave(Object.fromEntries(imageFields.map((f) => [f, texts[f].trim()])) as AccountChanges);
      setSaved(true);
    } catch (failure) {
      setError(errorText(failure, 'Не удалось сохранить профиль'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <DialogFrame
      icon={<UserRound size={18} aria-hidden="true" />}
      title="Профиль"
      wide
      onClose={props.onClose}
      onSubmit={() => void submit()}
    >
      <ImageUploadField
        kind="avatar"
        label="Аватар"
        value={texts.avatar_url}
        onUpload={props.onUpload}
        onChange={(avatar_url) => set({ avatar_url })}
      />
      <ImageUploadField
        kind="banner"
        label="Баннер профиля"
        value={texts.banner_url}
        onUpload={props.onUpload}
        onChange={(banner_url) => set({ banner_url })}
      />
      <div className="frame-preview-row">
        <div className="frame-preview">
          {avatar ? <img src={avatar} alt="" /> : <span>{initial}</span>}
          {frame && <img className="avatar-frame" src={frame} alt="" aria-hidden="true" />}
        </div>
        <div className="frame-preview-copy">
          <strong>Рамка аватара</strong>
          {texts.avatar_frame_url ? (
            <button type="button" className="link-button" onClick={() => set({ avatar_frame_url: '' })}>
              Убрать рамку
            </button>
          ) : (
            <span className="hint">Выберите рамку ниже — она наложится на аватар.</span>
          )}
        </div>
      </div>
      <div className="profile-cosmetics-preview">
        <div
          className="profile-card-sample"
          data-testid="profile-card-sample"
          style={{ backgroundImage: cssImageUrl(texts.profile_background_url) }}
        >
          <strong>{user?.username || 'Ваш ник'}</strong>
          {profileFrame && <img className="profile-card-frame" src={profileFrame} alt="" aria-hidden="true" />}
        </div>
        <div className="frame-preview-copy">
          <strong>Бейджик и рамка профиля</strong>
          {texts.profile_background_url || texts.profile_frame_url ? (
            <button
              type="button"
              className="link-button"
              onClick={() => set({ profile_background_url: '', profile_frame_url: '' })}
            >
              Убрать бейджик и рамку
            </button>
          ) : (
            <span className="hint">Выберите бейджик и рамку профиля ниже.</span>
          )}
        </div>
      </div>
      <TagPicker user={user} servers={props.taggedServers} onWear={props.onWearServerTag} />
      <CosmeticsGallery
        load={props.onLoadCosmetics}
        kinds={editorKinds}
        onPick={(item: CosmeticItem) => set({ [fieldForKind(item.kind)]: item.image_url })}
      />
      {error && <div className="notice is-error">{error}</div>}
      {!error && saved && <div className="notice is-success">Профиль сохранён</div>}
      <button type="submit" className="primary-button" disabled={saving}>
        {saving ? 'Сохранение...' : 'Сохранить'}
      </button>
    </DialogFrame>
  );
}

function TagPicker({
  user,
  servers,
  onWear,
}: {
  user: User | null;
  servers: readonly TaggedServer[];
  onWear: (serverId: string | null) => void;
}) {
  const worn = user?.server_tag_id ?? null;
  return (
    <div className="server-tag-picker">
      <strong>Тег сервера в профиле</strong>
      {servers.length === 0 ? (
        <span className="hint">Ни на одном из ваших серверов нет тега.</span>
      ) : (
        <div className="server-tag-options">
          <button
            type="button"
            className={worn ? 'server-tag-option' : 'server-tag-option is-active'}
            onClick={() => onWear(null)}
          >
            Без тега
          </button>
          {servers.map((server) => {
            const icon = mediaUrl(server.tag_icon_url);
            return (
              <button
                key={server.id}
                type="button"
                className={worn === server.id ? 'server-tag-option is-active' : 'server-tag-option'}
                onClick={() => onWear(server.id)}
              >
                {icon && <img src={icon} alt="" aria-hidden="true" />}
                <strong>{server.tag}</strong>
                <span>{server.name}</span>
              </button>
            );
          })}
        </div>
      )}
    </div>
  );
}

// The root view's side of the profile editor: upload, gallery, saving and wearing a tag.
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
