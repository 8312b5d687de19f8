/** The owner's settings of one channel: name, text, and what its type carries; saves only what changed. */
import { useEffect, useRef, useState, type ChangeEvent } from 'react';
import { Hand, Hash, ImagePlus, Lock, Radio, ScrollText, Settings } from 'lucide-react';
import { api, errorText, SESSION_EXPIRED } from '../../core/api';
import { useAppStore } from '../../core/store';
import { ImageUploadField } from '../../core/ui/ImageUploadField';
import { TwoStepButton } from '../../core/ui/TwoStepButton';
import { useActiveServerStore } from '../activeServer';
import { CHANNEL_NAME_LIMIT, deleteChannelById, saveChannelSettings } from './channelList';
import {
  appendRulesImage,
  CHANNEL_TEXT_LIMIT,
  channelSettingsChanges,
  deletableChannel,
  initialSettingsValues,
  RULES_TEXT_LIMIT,
  slowModeChoices,
  userLimitEntry,
  type ChannelSettingsValues,
} from './channelSettings';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { CheckboxRow, LabelledSelect } from '../../core/ui/LabelledSelect';
import { orderedRoles } from '../roles/permissions';
import type { Channel, Role } from '../../core/records';

import { closeChannelSettings } from './channelSettingsDialogState';
import { useOverlay } from '../../core/overlays';
import { sessionToken } from '../../core/sessionRequest';

export { closeChannelSettings, openChannelSettings } from './channelSettingsDialogState';

/** Uploads a picture without a server id and answers its address. */
export async function uploadPicture(file: File): Promise<string> {
  const token = sessionToken();
  if (!token) throw new Error(SESSION_EXPIRED);
  return api.uploadImage(token, file);
}

function TypeIcon({ channel }: { channel: Channel }) {
  switch (channel.channel_type) {
    case 'voice':
      return <Radio size={24} />;
    case 'welcome':
      return <Hand size={24} />;
    case 'rules':
      return <ScrollText size={24} />;
    case 'category':
      return <Settings size={24} />;
    default:
      return <Hash size={24} />;
  }
}

const textLabels: Partial<Record<Channel['channel_type'], string>> = {
  text: 'Тема канала',
  voice: 'Тема канала',
  welcome: 'Текст приветствия',
  rules: 'Текст правил',
};

const placeholders: Partial<Record<Channel['channel_type'], string>> = {
  welcome: 'Поприветствуйте новых участников. {user} подставит ник',
  rules: 'Опишите правила сервера. Поддерживается разметка.',
};

export interface ChannelSettingsDialogProps {
  channel: Channel;
  roles: readonly Role[];
  onClose: () => void;
  onUpload?: (file: File) => Promise<string>;
  onSave?: (fields: Record<string, unknown>) => Promise<void>;
  onDelete?: () => Promise<void>;
}

export function ChannelSettingsDialog({
  channel,
  roles,
  onClose,
  onUpload = uploadPicture,
  onSave = (fields) => saveChannelSettings(channel.id, fields),
  onDelete = () => deleteChannelById(channel.id),
}: ChannelSettingsDialogProps) {
  const [values, setValues] = useState<ChannelSettingsValues>(() => initialSettingsValues(channel));
  const [busy, setBusy] = useState(false);
  const [uploading, setUploading] = useState(false);
  const [error, setError] = useState<string | null>(null);
  // A failed deletion disarms its button: a new key mounts it unarmed.
  const [deleteAttempt, setDeleteAttempt] = useState(0);
  const picker = useRef<HTMLInputElement>(null);
  const type = channel.channel_type;
  const set = (patch: Partial<ChannelSettingsValues>) => setValues((v) => ({ ...v, ...patch }));

  const save = async () => {
    if (!values.name.trim() || busy) return;
    const changes = channelSettingsChanges(channel, values);
    setBusy(true);
    setError(null);
    try {
      if (changes) await onSave(changes);
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось сохранить настройки'));
    } finally {
      setBusy(false);
    }
  };

  const remove = async () => {
    setBusy(true);
    setError(null);
    try {
      await onDelete();
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось удалить канал'));
      setDeleteAttempt((n) => n + 1);
      setBusy(false);
    }
  };

  const insertPicture = async (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (!file) return;
    setUploading(true);
    setError(null);
    try {
      const url = await onUpload(file);
      setValues((v) => ({ ...v, text: appendRulesImage(v.text, url) }));
    } catch (failure) {
      setError(errorText(failure, 'Не удалось загрузить картинку'));
    } finally {
      setUploading(false);
    }
  };

  const textLabel = textLabels[type];
  const toggleRole = (id: string, on: boolean) =>
    setValues((v) => ({ ...v, roleIds: on ? [...v.roleIds, id] : v.roleIds.filter((r) => r !== id) }));

  return (
    <DialogFrame
      icon={<TypeIcon channel={channel} />}
      title={`Настройки: ${channel.name}`}
      onClose={onClose}
      onSubmit={() => void save()}
    >
      <div className="channel-settings">
        <label>
          Название канала
          <input
            value={values.name}
            autoFocus
            maxLength={CHANNEL_NAME_LIMIT}
            onChange={(e) => set({ name: e.target.value })}
          />
        </label>
        {textLabel && (
          <label>
            {textLabel}
            <textarea
              value={values.text}
              rows={type === 'rules' ? 10 : 3}
              maxLength={type === 'rules' ? RULES_TEXT_LIMIT : CHANNEL_TEXT_LIMIT}
              placeholder={placeholders[type] ?? 'Опишите, о чём этот канал'}
              onChange={(e) => set({ text: e.target.value })}
            />
          </label>
        )}
        {type === 'rules' && (
          <div>
            <button
              type="button"
              className="secondary-button rules-image-btn"
              disabled={uploading}
              onClick={() => picker.current?.click()}
            >
              <ImagePlus size={16} aria-hidden="true" /> {uploading ? 'Загрузка…' : 'Вставить картинку'}
            </button>
            <input
              ref={picker}
              type="file"
              accept="image/*"
              hidden
              data-testid="rules-image-input"
              onChange={(e) => void insertPicture(e)}
            />
          </div>
        )}
        {type === 'welcome' && (
          <>
            <ImageUploadField
              kind="cover"
              label="Обложка приветствия"
              value={values.cover}
              onUpload={onUpload}
              onChange={(cover) => set({ cover })}
            />
            <CheckboxRow checked={values.showWelcome} onChange={(showWelcome) => set({ showWelcome })}>
              Показывать приветствие участникам
            </CheckboxRow>
          </>
        )}
        {type === 'text' && (
          <LabelledSelect
            caption="Медленный режим"
            value={values.slowMode}
            options={slowModeChoices(values.slowMode)}
            onChange={(slowMode) => set({ slowMode })}
          />
        )}
        {type === 'voice' && (
          <label>
            Лимит участников (по умолчанию 99)
            <input
              type="number"
              min={1}
              max={999}
              value={values.userLimit}
              onChange={(e) => set({ userLimit: userLimitEntry(e.target.value) })}
            />
          </label>
        )}
        {(type === 'text' || type === 'voice') && (
          <CheckboxRow checked={values.nsfw} onChange={(nsfw) => set({ nsfw })}>
            Канал 18+ (NSFW)
          </CheckboxRow>
        )}
        {type !== 'welcome' && (
          <>
            <CheckboxRow
              checked={values.isPrivate}
              disabled={roles.length === 0}
              onChange={(isPrivate) => set({ isPrivate })}
            >
              <Lock size={14} aria-hidden="true" />
              {type === 'category' ? 'Приватная категория' : 'Приватный канал'}
            </CheckboxRow>
            {values.isPrivate && roles.length > 0 && (
              <fieldset className="role-multiselect">
                <legend>Роли с доступом</legend>
                {roles.map((role) => (
                  <CheckboxRow
                    key={role.id}
                    checked={values.roleIds.includes(role.id)}
                    onChange={(on) => toggleRole(role.id, on)}
                  >
                    <span className="role-dot" style={role.color ? { background: role.color } : undefined} />
                    {role.name}
                  </CheckboxRow>
                ))}
                {values.roleIds.length === 0 && (
                  <p className="hint">Не выбрано ни одной роли — канал останется публичным.</p>
                )}
              </fieldset>
            )}
          </>
        )}
        {error !== null && <div className="notice is-error">{error}</div>}
        <div className="channel-settings-actions">
          {deletableChannel(type) ? (
            <TwoStepButton
              key={deleteAttempt}
              label="Удалить канал"
              confirmLabel="Точно удалить?"
              disabled={busy}
              onConfirm={() => void remove()}
            />
          ) : (
            <p className="channel-settings-note">Этот канал нельзя удалить</p>
          )}
          <button type="submit" className="primary-button" disabled={busy || !values.name.trim()}>
            {busy ? 'Сохранение…' : 'Сохранить'}
          </button>
        </div>
      </div>
    </DialogFrame>
  );
}

/** Shows the settings of the channel they were opened for while it belongs to the active server. */
export function ChannelSettingsDialogConnected() {
  const channel = useOverlay('channelSettings');
  const activeServerId = useAppStore((s) => s.activeServerId);
  const roles = useActiveServerStore((s) => s.serverRoles);
  const elsewhere = channel !== undefined && channel.server_id !== activeServerId;
  useEffect(() => {
    if (elsewhere) closeChannelSettings();
  }, [elsewhere]);
  if (!channel || channel.server_id !== activeServerId) return null;
  return (
    <ChannelSettingsDialog
      key={channel.id}
      channel={channel}
      roles={orderedRoles(roles)}
      onClose={closeChannelSettings}
    />
  );
}
