/** The server-created, invite and delete dialogs, and the host that shows whichever is open. */
import { useState } from 'react';
import { PartyPopper, Trash2, UserPlus } from 'lucide-react';
import { errorText } from '../../core/api';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { lazyView } from '../../core/ui/lazyView';
import { buildInviteUrl, copyText } from './invites';
import { closeOverlay, useOverlay } from '../../core/overlays';
import { openDeleteServerDialog, type CopiedInvite, type CreatedServer } from './serverDialogsState';
import { deleteActiveServer, SERVER_NAME_LIMIT } from './serverList';
import type { Server } from '../../core/records';

const ServerProfileHost = lazyView(() => import('../profile/ServerProfileDialog').then((m) => m.ServerProfileHost));

/** Whether the last copy worked: null before any, false when the clipboard refused it. */
function useCopy(link: string, initial: boolean | null) {
  const [copied, setCopied] = useState<boolean | null>(initial);
  return { copied, copy: async () => setCopied(await copyText(link)) };
}

/** The link in a field that selects itself, so it can be copied by hand when the clipboard refuses. */
function InviteLinkRow({ link, onCopy }: { link: string; onCopy: () => void }) {
  return (
    <div className="invite-code-row">
      <input
        readOnly
        value={link}
        title={link}
        aria-label="Ссылка-приглашение"
        onFocus={(event) => event.target.select()}
      />
      <button type="button" className="secondary-button" onClick={onCopy}>
        Скопировать
      </button>
    </div>
  );
}

const NOT_COPIED = 'Ссылка не скопирована: нет доступа к буферу обмена. Выделите её и скопируйте вручную.';

function CopyStatus({ copied }: { copied: boolean | null }) {
  if (copied === null) return null;
  return copied ? (
    <p className="hint" role="status">
      Ссылка скопирована
    </p>
  ) : (
    <div className="notice is-error" role="status">
      {NOT_COPIED}
    </div>
  );
}

export function ServerCreatedDialog({ created, onClose }: { created: CreatedServer; onClose: () => void }) {
  const link = buildInviteUrl(created.code, created.slug);
  const { copied, copy } = useCopy(link, null);
  return (
    <DialogFrame icon={<PartyPopper size={24} />} title={`Сервер «${created.serverName}» создан`} onClose={onClose}>
      <p>Поделитесь ссылкой-приглашением, чтобы позвать участников:</p>
      <InviteLinkRow link={link} onCopy={() => void copy()} />
      <CopyStatus copied={copied} />
      <button type="button" className="primary-button" onClick={onClose}>
        Перейти в #общий
      </button>
    </DialogFrame>
  );
}

export function InviteDialog({ invite, onClose }: { invite: CopiedInvite; onClose: () => void }) {
  const link = buildInviteUrl(invite.code, invite.slug);
  const { copied, copy } = useCopy(link, invite.copied);
  return (
    <DialogFrame icon={<UserPlus size={24} />} title="Приглашение на сервер" onClose={onClose}>
      <p>
        {copied
          ? 'Ссылка скопирована. Отправьте её тем, кого хотите позвать:'
          : 'Отправьте ссылку тем, кого хотите позвать:'}
      </p>
      <InviteLinkRow link={link} onCopy={() => void copy()} />
      {copied === false && <CopyStatus copied={false} />}
      <button type="button" className="primary-button" onClick={onClose}>
        Готово
      </button>
    </DialogFrame>
  );
}

/** Deletes the server it was opened for once its name is typed exactly: same case, same blanks. */
export function DeleteServerDialog({ server, onClose }: { server: Server; onClose: () => void }) {
  const [typed, setTyped] = useState('');
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const matches = typed === server.name;

  const submit = async () => {
    if (!matches || busy) return;
    setBusy(true);
    setError(null);
    try {
      await deleteActiveServer(server.id);
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось удалить сервер'));
      setBusy(false);
    }
  };

  return (
    <DialogFrame icon={<Trash2 size={24} />} title="Удалить сервер" onClose={onClose} onSubmit={() => void submit()}>
      <p>Это действие необратимо. Чтобы удалить «{server.name}», введите его название полностью.</p>
      <label>
        Название сервера
        <input
          value={typed}
          autoFocus
          placeholder={server.name}
          maxLength={SERVER_NAME_LIMIT}
          onChange={(event) => setTyped(event.target.value)}
        />
      </label>
      {error !== null && <div className="notice is-error">{error}</div>}
      <button type="submit" className="danger-button" disabled={!matches || busy}>
        {busy ? 'Удаление...' : 'Удалить сервер'}
      </button>
    </DialogFrame>
  );
}

export { openServerProfile } from './serverDialogsState';

const closeProfile = () => closeOverlay('serverProfile');

export function ServerDialogs() {
  const created = useOverlay('serverCreated');
  const invite = useOverlay('serverInvite');
  const deleting = useOverlay('serverDelete');
  const profile = useOverlay('serverProfile');
  return (
    <>
      {created && (
        <ServerCreatedDialog key={created.code} created={created} onClose={() => closeOverlay('serverCreated')} />
      )}
      {invite && <InviteDialog key={invite.code} invite={invite} onClose={() => closeOverlay('serverInvite')} />}
      {profile && <ServerProfileHost server={profile} onClose={closeProfile} onDelete={openDeleteServerDialog} />}
      {deleting && (
        <DeleteServerDialog key={deleting.id} server={deleting} onClose={() => closeOverlay('serverDelete')} />
      )}
    </>
  );
}
