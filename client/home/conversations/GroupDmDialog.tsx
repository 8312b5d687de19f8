/** The dialog that starts a group conversation with friends named by their name or tag. */
import { UsersRound } from 'lucide-react';
import { useState } from 'react';
import { errorText } from '../../core/api';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { GROUP_DM_TITLE_LIMIT, pickGroupMembers } from './groupDm';
import type { Friend } from '../../core/records';

export interface GroupDmDialogProps {
  friends: Friend[];
  onClose: () => void;
  onSubmit: (name: string, memberIds: string[]) => Promise<void>;
}

export function GroupDmDialog({ friends, onClose, onSubmit }: GroupDmDialogProps) {
  const [title, setTitle] = useState('');
  const [names, setNames] = useState('');
  const [creating, setCreating] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const blank = title.trim() === '' || names.trim() === '';

  const submit = async () => {
    if (blank || creating) return;
    const members = pickGroupMembers(friends, names);
    if (members.length === 0) {
      setError('Не найдены друзья для группового DM');
      return;
    }
    setError(null);
    setCreating(true);
    try {
      await onSubmit(
        title.trim(),
        members.map((m) => m.id),
      );
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось создать групповой DM'));
      setCreating(false);
    }
  };

  return (
    <DialogFrame icon={<UsersRound size={24} />} title="Групповой DM" onClose={onClose} onSubmit={() => void submit()}>
      <label>
        Название группового DM
        <input
          type="text"
          value={title}
          autoFocus
          maxLength={GROUP_DM_TITLE_LIMIT}
          onChange={(event) => setTitle(event.target.value)}
        />
      </label>
      <label>
        Друзья
        <input
          type="text"
          value={names}
          placeholder="username, username#tag, ..."
          onChange={(event) => setNames(event.target.value)}
        />
      </label>
      <p className="hint">Перечислите username или username#tag друзей через запятую.</p>
      {error !== null && <div className="notice is-error">{error}</div>}
      <button type="submit" className="primary-button" disabled={blank || creating}>
        {creating ? 'Создание...' : 'Создать'}
      </button>
    </DialogFrame>
  );
}
