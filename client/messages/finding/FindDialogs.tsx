/** The quick switcher, the message search, the inbox and the jump-to-date dialog. */
import { CalendarSearch, Hash, Inbox, Search } from 'lucide-react';
import type { FormEvent, ReactNode } from 'react';
import { formatDateTime } from '../../core/format';
import { useAppStore } from '../../core/store';
import { BrandLockup } from '../../core/ui/BrandLockup';
import { useUnreadStore } from '../../core/realtime/unread';
import { selectChannel, useActiveServerStore } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import { useModerationStore } from '../../servers/members/moderation';
import { DialogTitleRow } from '../../core/ui/DialogFrame';
import { Modal } from '../../core/ui/Modal';
import { closeQuickSwitcher, jumpToMessage, switcherField, useFindingStore } from './finding';
import {
  entryKey,
  jumpToDate,
  loadedMentionsOfMe,
  quickSwitcherEntries,
  resultAuthorName,
  searchLoadedMessages,
  unreadChannelsOfServer,
} from './findingRules';
import { markReadById } from '../actions/messageActionsState';
import type { Message } from '../../core/records';
import { closeOverlay, useOverlay } from '../../core/overlays';

function Backdrop({
  onClose,
  className,
  label,
  children,
}: {
  onClose: () => void;
  className: string;
  /** The dialog's name: its title, or the label of the button that opens it. */
  label: string;
  children: ReactNode;
}) {
  return (
    <Modal backdrop="quick-switcher-backdrop" className={`${className} panel-surface`} label={label} onClose={onClose}>
      {children}
    </Modal>
  );
}

/** The field row of the switcher and the search: a magnifier and a focused text field. */
function SearchRow({
  value,
  placeholder,
  onChange,
  field,
}: {
  value: string;
  placeholder: string;
  onChange: (v: string) => void;
  field?: { current: HTMLInputElement | null };
}) {
  return (
    <div className="quick-search">
      <Search size={16} aria-hidden="true" />
      <input
        ref={field}
        autoFocus
        value={value}
        placeholder={placeholder}
        onChange={(event) => onChange(event.target.value)}
      />
    </div>
  );
}

export function QuickSwitcher() {
  const open = useOverlay('quickSwitcher') !== undefined;
  const query = useFindingStore((s) => s.switcherQuery);
  const servers = useAppStore((s) => s.servers);
  const channels = useActiveServerStore((s) => s.channels);
  if (!open) return null;
  const entries = quickSwitcherEntries(query, servers, channels);
  return (
    <Backdrop onClose={closeQuickSwitcher} className="quick-switcher" label="Поиск каналов и серверов">
      <SearchRow
        value={query}
        placeholder="Сервер или канал"
        field={switcherField}
        onChange={(switcherQuery) => useFindingStore.setState({ switcherQuery })}
      />
      <div className="quick-results">
        {entries.length === 0 ? (
          <div className="empty-state">Ничего не найдено</div>
        ) : (
          entries.map((entry) => (
            <button
              key={entryKey(entry)}
              type="button"
              onClick={() => {
                entry.run();
                closeQuickSwitcher();
              }}
            >
              {entry.meta.includes('канал') ? <Hash size={16} aria-hidden="true" /> : <BrandLockup compact />}
              <strong>{entry.label}</strong>
              <em>{entry.meta}</em>
            </button>
          ))
        )}
      </div>
    </Backdrop>
  );
}

function useNameContext() {
  const user = useAppStore((s) => s.user);
  const members = useActiveServerStore((s) => s.serverMembers);
  const bans = useModerationStore((s) => s.bans);
  return { user, members, bans };
}

function MessageResults({ messages, onPick }: { messages: Message[]; onPick: () => void }) {
  const context = useNameContext();
  return (
    <>
      {messages.map((message) => (
        <button
          key={message.id}
          type="button"
          onClick={() => {
            jumpToMessage(message.id);
            onPick();
          }}
        >
          <strong>{resultAuthorName(message, context)}</strong>
          <span>{message.content}</span>
          <time dateTime={message.created_at}>{formatDateTime(message.created_at)}</time>
        </button>
      ))}
    </>
  );
}

const SEARCH_HINTS = ['from:имя', 'mentions:имя', 'has:link|image|video|file', 'before:2026-07-01', 'after:2026-07-01'];
const closeSearch = () => closeOverlay('messageSearch');

export function MessageSearchDialog() {
  const open = useOverlay('messageSearch') !== undefined;
  const query = useFindingStore((s) => s.searchQuery);
  const messages = useChannelMessagesStore((s) => s.messages);
  const context = useNameContext();
  if (!open) return null;
  const results = searchLoadedMessages(query, messages, context);
  return (
    <Backdrop onClose={closeSearch} className="quick-switcher" label="Поиск по сообщениям">
      <SearchRow
        value={query}
        placeholder="Поиск в канале: текст или from: has: mentions: before: after:"
        onChange={(searchQuery) => useFindingStore.setState({ searchQuery })}
      />
      <div className="search-operators-hint">
        {SEARCH_HINTS.map((hint) => (
          <code key={hint}>{hint}</code>
        ))}
      </div>
      <div className="message-search-results">
        {!query.trim() ? (
          <div className="empty-state">Введите текст или оператор для поиска</div>
        ) : results.length === 0 ? (
          <div className="empty-state">Сообщения не найдены</div>
        ) : (
          <MessageResults messages={results} onPick={closeSearch} />
        )}
      </div>
    </Backdrop>
  );
}

const closeInbox = () => closeOverlay('inbox');
const counted = (label: string, count: number) => (count > 0 ? `${label} (${count})` : label);

export function InboxDialog() {
  const open = useOverlay('inbox') !== undefined;
  const tab = useFindingStore((s) => s.inboxTab);
  const channels = useActiveServerStore((s) => s.channels);
  const messages = useChannelMessagesStore((s) => s.messages);
  const user = useAppStore((s) => s.user);
  const unreadIds = useUnreadStore((s) => s.unreadChannels);
  if (!open) return null;
  const unread = unreadChannelsOfServer(channels, unreadIds);
  const mentions = loadedMentionsOfMe(messages, user);
  const tabButton = (id: 'unread' | 'mentions', label: string, count: number) => (
    <button
      type="button"
      className={tab === id ? 'is-active' : undefined}
      onClick={() => useFindingStore.setState({ inboxTab: id })}
    >
      {counted(label, count)}
    </button>
  );
  return (
    <Backdrop onClose={closeInbox} className="quick-switcher inbox-dialog" label="Входящие">
      <DialogTitleRow icon={<Inbox size={22} />} title="Входящие" onClose={closeInbox} />
      <div className="inbox-tabs">
        {tabButton('unread', 'Непрочитанные', unread.length)}
        {tabButton('mentions', 'Упоминания', mentions.length)}
      </div>
      <div className="inbox-list">
        {tab === 'unread' ? (
          unread.length === 0 ? (
            <div className="empty-state">Непрочитанных каналов нет</div>
          ) : (
            unread.map((channel) => (
              <button
                key={channel.id}
                type="button"
                className="inbox-channel"
                onClick={() => {
                  selectChannel(channel.id);
                  markReadById(channel.id);
                  closeInbox();
                }}
              >
                <Hash size={16} aria-hidden="true" />
                <strong>{channel.name}</strong>
              </button>
            ))
          )
        ) : mentions.length === 0 ? (
          <div className="empty-state">Упоминаний в загруженной истории нет</div>
        ) : (
          <MessageResults messages={mentions} onPick={closeInbox} />
        )}
      </div>
    </Backdrop>
  );
}

const closeDate = () => closeOverlay('jumpDate');

export function JumpToDateDialog() {
  const open = useOverlay('jumpDate') !== undefined;
  const value = useFindingStore((s) => s.dateValue);
  if (!open) return null;
  const submit = (event: FormEvent) => {
    event.preventDefault();
    jumpToDate();
  };
  return (
    <Backdrop onClose={closeDate} className="quick-switcher jump-date-dialog" label="Перейти к дате">
      <DialogTitleRow icon={<CalendarSearch size={22} />} title="Перейти к дате" onClose={closeDate} />
      <form className="jump-date-form" onSubmit={submit}>
        <input
          type="date"
          autoFocus
          value={value}
          aria-label="Дата"
          onChange={(event) => useFindingStore.setState({ dateValue: event.target.value })}
        />
        <button type="submit" className="primary-button" disabled={!value}>
          Перейти
        </button>
      </form>
      <p className="jump-date-hint">Переход среди уже загруженных сообщений канала.</p>
    </Backdrop>
  );
}

/** Every dialog of this module, each drawn only while open. */
export function FindDialogs() {
  return (
    <>
      <QuickSwitcher />
      <MessageSearchDialog />
      <InboxDialog />
      <JumpToDateDialog />
    </>
  );
}
