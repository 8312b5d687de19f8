/** The open conversation: its header with the search, the rows by day, and the composer. */
import { Search, Send, UsersRound, X } from 'lucide-react';
import { useEffect, useLayoutEffect, useMemo, useRef, useState, type FormEvent } from 'react';
import type { User, DmChannel, DmMessage, Friend } from '../../core/records';
import { httpUrl } from '../../core/safeUrl';
import { Avatar } from '../../core/ui/Avatar';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import { composerCounter } from '../../messages/composer/composerText';
import { DRAFT_MAX_LENGTH } from '../../messages/composer/drafts';
import { canSendDm } from './conversations';
import { requestGroupPeople, useGroupPeopleStore } from './groupPeople';
import { buildDmRows, dmTitle, formatDmTime, isGroupDm, otherSideLabel, searchDmMessages } from './dmRows';
import { IconButton } from '../../core/ui/IconButton';

/** Closer than this to the bottom, the view follows new rows. */
const STICK_DISTANCE = 60;

export interface DmViewProps {
  conversation: DmChannel;
  messages: DmMessage[];
  /** The conversation's messages are still on their way. */
  loading: boolean;
  draft: string;
  sending: boolean;
  user: User | null;
  /** The friends, to name the other members of a group. */
  friends: Friend[];
  onSetDraft: (text: string) => void;
  onSendDm: () => void;
  onCreateGroupDm: () => void;
  onOpenTaggedServer: (serverId: string) => void;
}

interface Look {
  name: string;
  avatarUrl?: string | null;
  frameUrl?: string | null;
  nameplateUrl?: string | null;
  tag?: string | null;
  tagIconUrl?: string | null;
  tagId?: string | null;
  /** The letter shown without an avatar picture. */
  avatarName: string;
}

function ownLook(user: User | null): Look {
  return {
    name: user?.username || 'Вы',
    avatarName: user?.username || 'Я',
    avatarUrl: user?.avatar_url,
    frameUrl: user?.avatar_frame_url,
    nameplateUrl: user?.profile_background_url,
    tag: user?.server_tag,
    tagIconUrl: user?.server_tag_icon_url,
    tagId: user?.server_tag_id,
  };
}

function friendLook(dm: DmChannel): Look {
  const name = otherSideLabel(dm);
  return {
    name,
    avatarName: name,
    avatarUrl: dm.friend_avatar_url,
    frameUrl: dm.friend_avatar_frame_url,
    nameplateUrl: dm.friend_profile_background_url,
    tag: dm.friend_server_tag,
    tagIconUrl: dm.friend_server_tag_icon_url,
    tagId: dm.friend_server_tag_id,
  };
}

/** A group member by the friends list or the looked-up profile, else by the group's title. */
function memberLook(dm: DmChannel, authorId: string, friends: Friend[], people: Record<string, User>): Look {
  const friend = friends.find((f) => f.id === authorId) ?? people[authorId];
  if (!friend) return { name: dmTitle(dm), avatarName: dmTitle(dm) };
  return {
    name: friend.username,
    avatarName: friend.username,
    avatarUrl: friend.avatar_url,
    frameUrl: friend.avatar_frame_url,
    nameplateUrl: friend.profile_background_url,
    tag: friend.server_tag,
    tagIconUrl: friend.server_tag_icon_url,
    tagId: friend.server_tag_id,
  };
}

export function DmView(props: DmViewProps) {
  const { conversation, messages, loading, draft, sending, user, friends } = props;
  const [searchOpen, setSearchOpen] = useState(false);
  const [searchText, setSearchText] = useState('');
  const scroller = useRef<HTMLDivElement>(null);
  const stick = useRef(true);

  const title = dmTitle(conversation);
  const label = otherSideLabel(conversation);
  const group = isGroupDm(conversation);
  const head = friendLook(conversation);
  const headNameplate = group ? null : httpUrl(head.nameplateUrl);
  const query = searchOpen ? searchText : '';
  const searching = query.trim() !== '';

  const people = useGroupPeopleStore((s) => s.people);
  useEffect(() => {
    if (!group) return;
    const known = new Set(friends.map((f) => f.id));
    const unknown = new Set<string>();
    for (const m of messages) if (m.author_id !== user?.id && !known.has(m.author_id)) unknown.add(m.author_id);
    requestGroupPeople(unknown);
  }, [group, messages, friends, user?.id]);

  const rows = useMemo(() => {
    const shown = searchDmMessages(messages, query, { userId: user?.id, username: user?.username, conversation });
    return buildDmRows(shown, user?.id);
  }, [messages, query, conversation, user?.id, user?.username]);

  useLayoutEffect(() => {
    const el = scroller.current;
    if (el && stick.current) el.scrollTop = el.scrollHeight;
  }, [rows]);

  const lookOf = (message: DmMessage, mine: boolean): Look => {
    if (mine) return ownLook(user);
    return group ? memberLook(conversation, message.author_id, friends, people) : head;
  };

  const counter = composerCounter(draft);
  const submit = (event: FormEvent) => {
    event.preventDefault();
    props.onSendDm();
  };

  return (
    <section className="dmv" aria-label={`Диалог: ${title}`}>
      <header className="dmv-head">
        <Avatar url={head.avatarUrl} frameUrl={head.frameUrl} name={title} size={26} />
        <div className={headNameplate ? 'dmv-head-title has-nameplate' : 'dmv-head-title'}>
          {headNameplate && <img className="dmv-nameplate" src={headNameplate} alt="" aria-hidden="true" />}
          <span className="dmv-head-name">{title}</span>
        </div>
        {!group && (
          <ServerTagChip
            tag={head.tag}
            iconUrl={head.tagIconUrl}
            serverId={head.tagId}
            onOpen={props.onOpenTaggedServer}
          />
        )}
        <div className="dmv-head-actions">
          {searchOpen ? (
            <div className="dmv-search">
              <Search size={16} aria-hidden="true" />
              <input
                type="text"
                value={searchText}
                autoFocus
                placeholder="Поиск"
                title="Операторы: from: has:link before: after:"
                onChange={(event) => setSearchText(event.target.value)}
              />
              <IconButton
                className="bare-icon-button"
                label="Закрыть поиск"
                onClick={() => {
                  setSearchText('');
                  setSearchOpen(false);
                }}
              >
                <X size={16} />
              </IconButton>
            </div>
          ) : (
            <IconButton className="icon-button" label="Поиск по диалогу" onClick={() => setSearchOpen(true)}>
              <Search size={18} />
            </IconButton>
          )}
        </div>
      </header>
      <div
        className="dmv-scroll"
        ref={scroller}
        onScroll={(event) => {
          const el = event.currentTarget;
          stick.current = el.scrollHeight - el.scrollTop - el.clientHeight < STICK_DISTANCE;
        }}
      >
        <div className="dmv-feed">
          {!searching && (
            <div className="dmv-intro">
              <Avatar url={head.avatarUrl} name={title} size={72} />
              <h2>{title}</h2>
              <p>{group ? 'Это начало вашего группового чата.' : `Это начало истории ваших сообщений с ${label}.`}</p>
            </div>
          )}
          {loading && messages.length === 0 && <p className="dmv-empty">Загрузка сообщений…</p>}
          {searching && rows.length === 0 && <p className="dmv-nothing">Ничего не найдено</p>}
          {rows.map((row) => {
            if (row.kind === 'day') {
              return (
                <div className="dmv-day" key={row.key} role="separator">
                  <span>{row.label}</span>
                </div>
              );
            }
            const { message } = row;
            if (row.kind === 'compact') {
              return (
                <div className="dmv-msg is-compact" key={row.key} data-message-id={message.id}>
                  <span className="dmv-msg-mini">{formatDmTime(message.created_at)}</span>
                  <div className="dmv-msg-text">{message.content}</div>
                </div>
              );
            }
            const look = lookOf(message, row.mine);
            const nameplate = httpUrl(look.nameplateUrl);
            return (
              <div className="dmv-msg" key={row.key} data-message-id={message.id}>
                <Avatar
                  className="dmv-msg-avatar"
                  url={look.avatarUrl}
                  frameUrl={look.frameUrl}
                  name={look.avatarName}
                  size={38}
                />
                <div className="dmv-msg-body">
                  <div className={nameplate ? 'dmv-msg-meta has-nameplate' : 'dmv-msg-meta'}>
                    {nameplate && <img className="dmv-nameplate" src={nameplate} alt="" aria-hidden="true" />}
                    <strong>{look.name}</strong>
                    <ServerTagChip
                      tag={look.tag}
                      iconUrl={look.tagIconUrl}
                      serverId={look.tagId}
                      onOpen={props.onOpenTaggedServer}
                    />
                    <time dateTime={message.created_at}>{formatDmTime(message.created_at)}</time>
                  </div>
                  <div className="dmv-msg-text">{message.content}</div>
                </div>
              </div>
            );
          })}
        </div>
      </div>
      <form className="dmv-composer" onSubmit={submit}>
        <IconButton label="Групповой чат" onClick={props.onCreateGroupDm}>
          <UsersRound size={18} />
        </IconButton>
        <input
          type="text"
          value={draft}
          maxLength={DRAFT_MAX_LENGTH}
          placeholder={`Написать ${label}`}
          data-focus-home
          onChange={(event) => props.onSetDraft(event.target.value)}
        />
        <IconButton
          type="submit"
          className="dmv-composer-send"
          label="Отправить"
          disabled={!canSendDm({ activeDm: conversation, dmDraft: draft, dmSending: sending })}
        >
          <Send size={18} />
        </IconButton>
        <div className={counter.className}>{counter.label}</div>
      </form>
    </section>
  );
}
