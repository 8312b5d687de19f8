/** The dialog that creates a text or voice channel, or a category, on the server it was opened for. */
import { useState } from 'react';
import { Hash, Mic } from 'lucide-react';
import { errorText } from '../../core/api';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { CheckboxRow, LabelledSelect } from '../../core/ui/LabelledSelect';
import { useActiveServerStore } from '../activeServer';
import { CHANNEL_NAME_LIMIT, channelTypeLabels, createChannelOfType } from './channelList';
import type { CreatableType } from './createChannelDialogState';

export { closeCreateChannel, openCreateChannel, type CreatableType } from './createChannelDialogState';

export interface CreateChannelDialogProps {
  type: CreatableType;
  serverId: string;
  onClose: () => void;
}

export function CreateChannelDialog({ type, serverId, onClose }: CreateChannelDialogProps) {
  const roles = useActiveServerStore((s) => s.serverRoles).filter((r) => r.name !== '@everyone');
  const [name, setName] = useState('');
  const [isPrivate, setPrivate] = useState(false);
  const [roleId, setRoleId] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const trimmed = name.trim();
  const offersPrivacy = type !== 'category';
  const chosenRole = roleId || roles[0]?.id || '';

  const submit = async () => {
    if (!trimmed || busy) return;
    setBusy(true);
    setError(null);
    try {
      await createChannelOfType(serverId, type, {
        name: trimmed,
        roleId: offersPrivacy && isPrivate && roles.length > 0 ? chosenRole : null,
      });
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось создать канал'));
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      icon={type === 'voice' ? <Mic size={24} /> : <Hash size={24} />}
      title={channelTypeLabels[type]}
      onClose={onClose}
      onSubmit={() => void submit()}
    >
      <label>
        Название
        <input value={name} autoFocus maxLength={CHANNEL_NAME_LIMIT} onChange={(e) => setName(e.target.value)} />
      </label>
      {offersPrivacy && (
        <>
          <CheckboxRow checked={isPrivate} disabled={roles.length === 0} onChange={setPrivate}>
            Приватный канал для одной роли
          </CheckboxRow>
          {roles.length === 0 ? (
            <p className="hint">На сервере нет ролей для приватного канала.</p>
          ) : (
            isPrivate && (
              <LabelledSelect
                caption="Роль с доступом"
                value={chosenRole}
                options={roles.map((r) => ({ value: r.id, label: r.name }))}
                onChange={setRoleId}
              />
            )
          )}
        </>
      )}
      {error !== null && <div className="notice is-error">{error}</div>}
      <button type="submit" className="primary-button" disabled={!trimmed || busy}>
        {busy ? 'Создание...' : 'Создать'}
      </button>
    </DialogFrame>
  );
}
