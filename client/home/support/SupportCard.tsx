/** The settings' support section: the new-ticket form, or the thread with its reply form. */
import type { FormEvent } from 'react';
import { LifeBuoy, RefreshCw, Send } from 'lucide-react';
import { LabelledSelect } from '../../core/ui/LabelledSelect';
import { supportCategories, type SupportCategory, type SupportThread } from './support';
import { IconButton } from '../../core/ui/IconButton';

export interface SupportCardProps {
  supportTicket: SupportThread | null;
  supportCategory: SupportCategory;
  supportSubject: string;
  supportMessage: string;
  supportReply: string;
  onSupportCategoryChange: (category: SupportCategory) => void;
  onSupportSubjectChange: (text: string) => void;
  onSupportMessageChange: (text: string) => void;
  onSupportReplyChange: (text: string) => void;
  onCreateSupportTicket: () => void;
  onSendSupportReply: () => void;
  onRefreshSupportTicket: () => void;
}

const submitWith = (action: () => void) => (event: FormEvent) => {
  event.preventDefault();
  action();
};

export function SupportCard(props: SupportCardProps) {
  const thread = props.supportTicket;
  return (
    <section className="settings-card support-card" aria-label="Поддержка">
      <header className="session-header">
        <h2>Помощь</h2>
        <IconButton className="icon-button" label="Обновить обращение" onClick={props.onRefreshSupportTicket}>
          <RefreshCw size={16} />
        </IconButton>
      </header>
      {thread ? (
        <div className="support-thread">
          <p>
            {thread.ticket.status} <strong>{thread.ticket.subject}</strong>
          </p>
          {thread.messages.map((m) => (
            <div key={m.id} className={m.author_kind === 'staff' ? 'notice is-staff' : 'notice'}>
              <strong>{m.author_kind === 'staff' ? 'Поддержка' : 'Вы'}</strong>
              <p>{m.body}</p>
            </div>
          ))}
          <form className="account-form" onSubmit={submitWith(props.onSendSupportReply)}>
            <textarea
              maxLength={4000}
              placeholder="Ответить в обращение"
              value={props.supportReply}
              onChange={(e) => props.onSupportReplyChange(e.target.value)}
            />
            <button type="submit" className="primary-button" disabled={props.supportReply.trim() === ''}>
              <Send size={15} aria-hidden="true" /> Отправить
            </button>
          </form>
        </div>
      ) : (
        <form className="account-form" onSubmit={submitWith(props.onCreateSupportTicket)}>
          <LabelledSelect
            label="Категория"
            value={props.supportCategory}
            options={supportCategories}
            onChange={props.onSupportCategoryChange}
          />
          <input
            maxLength={160}
            placeholder="Тема обращения"
            value={props.supportSubject}
            onChange={(e) => props.onSupportSubjectChange(e.target.value)}
          />
          <textarea
            maxLength={4000}
            placeholder="Опишите проблему"
            value={props.supportMessage}
            onChange={(e) => props.onSupportMessageChange(e.target.value)}
          />
          <button
            type="submit"
            className="primary-button"
            disabled={props.supportSubject.trim() === '' || props.supportMessage.trim() === ''}
          >
            <LifeBuoy size={15} aria-hidden="true" /> Создать обращение
          </button>
        </form>
      )}
    </section>
  );
}
