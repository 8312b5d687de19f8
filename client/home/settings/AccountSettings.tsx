/** The settings' account section: the name, tag and about form, and the password form. */
import { useEffect, useRef, useState, type FormEvent } from 'react';
import { errorText } from '../../core/api';
import type { User } from '../../core/records';
import type { AccountChanges } from '../account/account';

export const TAG_ERROR = 'Тег должен состоять только из цифр (от 1 до 32)';
export const PASSWORD_MIN = 8;

/** The tag field keeps digits only, as they are typed. */
export const digitsOnly = (text: string) => text.replace(/\D+/g, '');

export const isValidTag = (tag: string) => /^\d{1,32}$/.test(tag.trim());

export const canSaveAccount = (name: string, saving: boolean) => !saving && name.trim() !== '';

export const canChangePassword = (current: string, next: string, saving: boolean) =>
  !saving && current !== '' && next.length >= PASSWORD_MIN;

interface AccountFields {
  username: string;
  discriminator: string;
  bio: string;
}

const fieldsOf = (user: User | null): AccountFields => ({
  username: user?.username ?? '',
  discriminator: user?.discriminator ?? '',
  bio: user?.bio ?? '',
});

/**
 * The form follows the user record while nothing is typed, and always when another account's
 * record arrives; typed edits survive a push of the same user's record.
 */
function useAccountForm(user: User | null) {
  const [fields, setFields] = useState(() => fieldsOf(user));
  const edited = useRef(false);
  const formUserId = useRef(user?.id ?? null);
  useEffect(() => {
    const id = user?.id ?? null;
    if (edited.current && formUserId.current === id) return;
    formUserId.current = id;
    edited.current = false;
    setFields(fieldsOf(user));
  }, [user]);
  const edit = (patch: Partial<AccountFields>) => {
    edited.current = true;
    setFields((f) => ({ ...f, ...patch }));
  };
  /** While a save runs the form may follow the record again: the saved record is what it then shows. */
  const settle = (on: boolean) => {
    edited.current = !on;
  };
  return { fields, edit, settle };
}

export function AccountSection({
  user,
  onUpdateAccount,
  onChangePassword,
}: {
  user: User | null;
  onUpdateAccount: (changes: AccountChanges) => Promise<void>;
  onChangePassword: (current: string, next: string) => Promise<void>;
}) {
  const { fields, edit, settle } = useAccountForm(user);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [saved, setSaved] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setError(null);
    setSaved(false);
    if (!isValidTag(fields.discriminator)) return setError(TAG_ERROR);
    setSaving(true);
    settle(true);
    try {
      await onUpdateAccount({
        username: fields.username.trim(),
        discriminator: fields.discriminator.trim(),
        bio: fields.bio.trim(),
      });
      setSaved(true);
    } catch (failure) {
      settle(false);
      setError(errorText(failure, 'Не удалось сохранить профиль'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <div className="settings-card">
      <h2>Аккаунт</h2>
      <form className="account-form" onSubmit={(e) => void submit(e)}>
        <label>
          Имя пользователя
          <input maxLength={32} value={fields.username} onChange={(e) => edit({ username: e.target.value })} />
        </label>
        <label>
          Ваш ID · тег (цифры, любой длины)
          <input
            maxLength={32}
            inputMode="numeric"
            placeholder="1"
            value={fields.discriminator}
            onChange={(e) => edit({ discriminator: digitsOnly(e.target.value) })}
          />
        </label>
        <label>
          Email
          <input value={user?.email ?? ''} disabled title="Смена email пока не поддерживается" />
        </label>
        <label>
          О себе
          <textarea maxLength={190} value={fields.bio} onChange={(e) => edit({ bio: e.target.value })} />
        </label>
        {error && <div className="notice is-error">{error}</div>}
        {!error && saved && <div className="notice is-success">Профиль сохранён</div>}
        <button type="submit" className="primary-button" disabled={!canSaveAccount(fields.username, saving)}>
          {saving ? 'Сохранение...' : 'Сохранить'}
        </button>
      </form>
      <PasswordForm onChangePassword={onChangePassword} />
    </div>
  );
}

function PasswordForm({ onChangePassword }: { onChangePassword: (current: string, next: string) => Promise<void> }) {
  const [current, setCurrent] = useState('');
  const [next, setNext] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [done, setDone] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    if (!canChangePassword(current, next, saving)) return;
    setError(null);
    setDone(false);
    setSaving(true);
    try {
      await onChangePassword(current, next);
      setDone(true);
      setCurrent('');
      setNext('');
    } catch (failure) {
      setError(errorText(failure, 'Не удалось сменить пароль'));
    } finally {
      setSaving(false);
    }
  };

  return (
    <form className="account-form" onSubmit={(e) => void submit(e)}>
      <h3 className="settings-subhead">Смена пароля</h3>
      <label>
        Текущий пароль
        <input
          type="password"
          autoComplete="current-password"
          value={current}
          onChange={(e) => setCurrent(e.target.value)}
        />
      </label>
      <label>
        Новый пароль
        <input type="password" autoComplete="new-password" value={next} onChange={(e) => setNext(e.target.value)} />
      </label>
      {error && <div className="notice is-error">{error}</div>}
      {!error && done && <div className="notice is-success">Пароль изменён</div>}
      <button type="submit" className="primary-button" disabled={!canChangePassword(current, next, saving)}>
        {saving ? 'Сохранение...' : 'Сменить пароль'}
      </button>
    </form>
  );
}
