/** The friends panel: online and all friends, pending requests, the block list and the add form. */
import { Ban, Check, MessageCircle, UserMinus, UserPlus, Users, X } from 'lucide-react';
import { useState, type FormEvent, type ReactNode } from 'react';
import { errorText } from '../../core/api';
import { cutLine, normalizeStatus, statusLabels } from '../../core/format';
import { httpUrl } from '../../core/safeUrl';
import { Avatar } from '../../core/ui/Avatar';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import type { FriendWithStatus } from './friends';
import type { BlockedUser, FriendRequest } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';

export type FriendsTab = 'online' | 'all' | 'pending' | 'blocked' | 'add';

export interface FriendsPanelProps {
  friends: FriendWithStatus[];
  friendRequests: FriendRequest[];
  blockedUsers: BlockedUser[];
  currentUserId: string | null | undefined;
  onSubmitAddFriend: (text: string) => Promise<void>;
  onAcceptRequest: (requestId: string) => void;
  onDeleteRequest: (requestId: string) => void;
  onOpenProfile: (userId: string) => void;
  onOpenTaggedServer: (serverId: string) => void;
  onOpenDm: (userId: string) => void;
  onDeleteFriend: (userId: string) => void;
  onBlockUser: (userId: string) => void;
  onUnblockUser: (userId: string) => void;
}

/** The number of all requests, both directions; nothing when there are none. */
export function RequestsBadge({ count }: { count: number }) {
  if (count === 0) return null;
  return <span className="friends-badge">{count}</span>;
}

/** The label of a status; a text outside the four statuses reads as offline. */
function statusLabel(status: string): string {
  return Object.prototype.hasOwnProperty.call(statusLabels, status)
    ? statusLabels[status as keyof typeof statusLabels]
    : statusLabels.offline;
}

function NameButton({
  id,
  username,
  discriminator,
  onOpen,
}: {
  id: string;
  username: string;
  discriminator: string;
  onOpen: (id: string) => void;
}) {
  return (
    <button type="button" className="friend-name" onClick={() => onOpen(id)}>
      <strong>{cutLine(username)}</strong>#{cutLine(discriminator, 16)}
    </button>
  );
}

function IconAction({
  title,
  danger,
  onClick,
  children,
}: {
  title: string;
  danger?: boolean;
  onClick: () => void;
  children: ReactNode;
}) {
  return (
    <IconButton className={danger ? 'icon-button is-danger' : 'icon-button'} label={title} onClick={onClick}>
      {children}
    </IconButton>
  );
}

function Section({ title, children }: { title: string; children: ReactNode }) {
  return (
    <>
      <h3 className="friends-section-title">{title}</h3>
      <div className="friends-listing">{children}</div>
    </>
  );
}

function FriendRow({ friend, props }: { friend: FriendWithStatus; props: FriendsPanelProps }) {
  const nameplate = httpUrl(friend.profile_background_url);
  return (
    <div className={nameplate ? 'friend-row has-nameplate' : 'friend-row'} data-user-id={friend.id}>
      {nameplate && <img className="friend-nameplate" src={nameplate} alt="" aria-hidden="true" />}
      <Avatar
        url={friend.avatar_url}
        frameUrl={friend.avatar_frame_url}
        name={friend.username}
        size={32}
        status={normalizeStatus(friend.status)}
      />
      <div>
        <span>
          <NameButton {...friend} onOpen={props.onOpenProfile} />
          <ServerTagChip
            tag={friend.server_tag}
            iconUrl={friend.server_tag_icon_url}
            serverId={friend.server_tag_id}
            onOpen={props.onOpenTaggedServer}
          />
        </span>
        <small>{statusLabel(friend.status)}</small>
      </div>
      <div className="friend-actions">
        <IconAction title="Написать" onClick={() => props.onOpenDm(friend.id)}>
          <MessageCircle size={18} />
        </IconAction>
        <IconAction title="Удалить из друзей" danger onClick={() => props.onDeleteFriend(friend.id)}>
          <UserMinus size={18} />
        </IconAction>
        <IconAction title="Заблокировать" danger onClick={() => props.onBlockUser(friend.id)}>
          <Ban size={18} />
        </IconAction>
      </div>
    </div>
  );
}

function RequestRow({
  request,
  incoming,
  props,
}: {
  request: FriendRequest;
  incoming: boolean;
  props: FriendsPanelProps;
}) {
  const other = incoming
    ? { id: request.requester_id, username: request.requester_username, discriminator: request.requester_discriminator }
    : {
        id: request.recipient_id,
        username: request.recipient_username,
        discriminator: request.recipient_discriminator,
      };
  return (
    <div className="friend-row" data-request-id={request.id}>
      <span className="status-dot is-offline" />
      <div>
        <NameButton {...other} onOpen={props.onOpenProfile} />
        <small>{incoming ? 'Хочет добавить вас в друзья' : 'Ожидает ответа'}</small>
      </div>
      <div className="friend-actions">
        {incoming ? (
          <>
            <button type="button" className="secondary-button accept" onClick={() => props.onAcceptRequest(request.id)}>
              <Check size={16} /> Принять
            </button>
            <button type="button" className="secondary-button" onClick={() => props.onDeleteRequest(request.id)}>
              <X size={16} /> Отклонить
            </button>
          </>
        ) : (
          <button type="button" className="secondary-button" onClick={() => props.onDeleteRequest(request.id)}>
            <X size={16} /> Отменить заявку
          </button>
        )}
      </div>
    </div>
  );
}

function AddFriendForm({ onSubmit }: { onSubmit: (text: string) => Promise<void> }) {
  const [text, setText] = useState('');
  const [error, setError] = useState<string | null>(null);
  const [success, setSuccess] = useState<string | null>(null);
  const [sending, setSending] = useState(false);

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    const value = text.trim();
    if (value === '' || sending) return;
    setError(null);
    setSuccess(null);
    setSending(true);
    try {
      await onSubmit(value);
      setSuccess(`Заявка отправлена: ${value}`);
      setText('');
    } catch (failure) {
      setError(errorText(failure, 'Не удалось отправить заявку'));
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="friends-add">
      <h3 className="friends-section-title">Добавить в друзья</h3>
      <p className="hint">Введите тег пользователя в формате имя#0000 или его email.</p>
      <form onSubmit={submit}>
        <input
          type="text"
          value={text}
          autoFocus
          placeholder="имя#0000 или email"
          onChange={(event) => {
            setText(event.target.value);
            setError(null);
            setSuccess(null);
          }}
        />
        <button type="submit" className="primary-button" disabled={sending || text.trim() === ''}>
          {sending ? 'Отправка…' : 'Отправить заявку'}
        </button>
      </form>
      {success !== null && <div className="notice">{success}</div>}
      {error !== null && <div className="notice is-error">{error}</div>}
    </div>
  );
}

const TABS: ReadonlyArray<[FriendsTab, string]> = [
  ['online', 'В сети'],
  ['all', 'Все'],
  ['pending', 'Ожидание'],
  ['blocked', 'Заблокированные'],
];

function Empty({ children }: { children: string }) {
  return <p className="friends-empty">{children}</p>;
}

export function FriendsPanel(props: FriendsPanelProps) {
  const [tab, setTab] = useState<FriendsTab>('online');
  const { friends, friendRequests, blockedUsers, currentUserId } = props;
  const incoming = friendRequests.filter((r) => r.recipient_id === currentUserId);
  const outgoing = friendRequests.filter((r) => r.requester_id === currentUserId);

  const friendList = (title: string, shown: FriendWithStatus[], empty: string) =>
    shown.length === 0 ? (
      <Empty>{empty}</Empty>
    ) : (
      <Section title={`${title} — ${shown.length}`}>
        {shown.map((friend) => (
          <FriendRow key={friend.id} friend={friend} props={props} />
        ))}
      </Section>
    );

  let body: ReactNode;
  if (tab === 'online') {
    const online = friends.filter((f) => f.status !== 'offline');
    body = friendList('В сети', online, 'Сейчас никого нет в сети.');
  } else if (tab === 'all') {
    body = friendList('Все друзья', friends, 'У вас пока нет друзей. Добавьте кого-нибудь!');
  } else if (tab === 'pending') {
    body =
      incoming.length + outgoing.length === 0 ? (
        <Empty>Заявок нет.</Empty>
      ) : (
        <>
          {incoming.length > 0 && (
            <Section title={`Входящие — ${incoming.length}`}>
              {incoming.map((r) => (
                <RequestRow key={r.id} request={r} incoming props={props} />
              ))}
            </Section>
          )}
          {outgoing.length > 0 && (
            <Section title={`Отправленные — ${outgoing.length}`}>
              {outgoing.map((r) => (
                <RequestRow key={r.id} request={r} incoming={false} props={props} />
              ))}
            </Section>
          )}
        </>
      );
  } else if (tab === 'blocked') {
    body =
      blockedUsers.length === 0 ? (
        <Empty>Список заблокированных пуст.</Empty>
      ) : (
        <Section title={`Заблокированные — ${blockedUsers.length}`}>
          {blockedUsers.map((user) => (
            <div className="friend-row" key={user.id} data-user-id={user.id}>
              <span className="status-dot is-offline" />
              <div>
                <NameButton {...user} onOpen={props.onOpenProfile} />
                <small>Заблокирован</small>
              </div>
              <div className="friend-actions">
                <button type="button" className="secondary-button" onClick={() => props.onUnblockUser(user.id)}>
                  Разблокировать
                </button>
              </div>
            </div>
          ))}
        </Section>
      );
  } else {
    body = <AddFriendForm onSubmit={props.onSubmitAddFriend} />;
  }

  return (
    <section className="friends-page" aria-label="Друзья">
      <header className="friends-tabs">
        <Users size={20} aria-hidden="true" />
        <h2 className="friends-tabs-title">Друзья</h2>
        {TABS.map(([id, label]) => (
          <button
            key={id}
            type="button"
            className={tab === id ? 'is-active' : undefined}
            aria-pressed={tab === id}
            onClick={() => setTab(id)}
          >
            {label}
            {id === 'pending' && <RequestsBadge count={friendRequests.length} />}
          </button>
        ))}
        <button
          type="button"
          className={tab === 'add' ? 'friends-add-btn is-active' : 'friends-add-btn'}
          aria-pressed={tab === 'add'}
          onClick={() => setTab('add')}
        >
          <UserPlus size={16} aria-hidden="true" /> Добавить в друзья
        </button>
      </header>
      <div className="friends-body">{body}</div>
    </section>
  );
}
