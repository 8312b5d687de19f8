/** The dialog that starts a group conversation with friends named by their name or tag. */
import { UsersRound, X } from 'lucide-react';
import { useState, type FormEvent } from 'react';
import { errorText } from '../../core/api';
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

  const submit = async (event: FormEvent) => {
    event.preventDefault();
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
    <div className="welcome-dialog-backdrop" onClick={onClose}>
      <form
        className="welcome-dialog"
        role="dialog"
        aria-label="Групповой DM"
        onClick={(event) => event.stopPropagation()}
        onSubmit={submit}
      >
        <div className="welcome-dialog-title">
          <UsersRound size={24} />
          <h2>Групповой DM</h2>
          <button type="button" className="icon-button" title="Закрыть" aria-label="Закрыть" onClick={onClose}>
            <X size={18} />
          </button>
        </div>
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
      </form>
    </div>
  );
}
