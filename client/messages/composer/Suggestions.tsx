/** The mention, command and emoji suggestion lists floating above the composer. */
import type { MouseEvent, ReactNode } from 'react';
import { useComposerStore } from './composerState';
import { acceptCommand, acceptEmojiSuggestion, acceptMention } from './composerSuggestions';

// A press on a suggestion must not take the focus from the text field.
const keepFocus = (event: MouseEvent) => event.preventDefault();

interface ListProps<T> {
  items: readonly T[];
  className: string;
  label: string;
  head?: string;
  keyOf: (item: T) => string;
  accept: (item: T) => void;
  /** The entry's content; `first` says whether it is the one Tab takes. */
  children: (item: T, first: boolean) => ReactNode;
}

function SuggestionList<T>({ items, className, label, head, keyOf, accept, children }: ListProps<T>) {
  if (items.length === 0) return null;
  return (
    <div className={className} role="listbox" aria-label={label}>
      {head && <div className="slash-suggest-head">{head}</div>}
      {items.map((item, i) => (
        <button
          key={keyOf(item)}
          type="button"
          role="option"
          aria-selected={i === 0}
          className={i === 0 ? 'is-first' : undefined}
          onMouseDown={keepFocus}
          onClick={() => accept(item)}
        >
          {children(item, i === 0)}
        </button>
      ))}
    </div>
  );
}

export function Suggestions() {
  const mentions = useComposerStore((s) => s.mentionSuggestions);
  const commands = useComposerStore((s) => s.commandSuggestions);
  const emoji = useComposerStore((s) => s.emojiSuggestions);
  return (
    <>
      <SuggestionList
        items={mentions}
        className="slash-suggest mention-suggest panel-surface"
        label="Упоминания"
        head="Участники и роли"
        keyOf={(s) => `${s.kind}:${s.id}`}
        accept={acceptMention}
      >
        {(s, first) => (
          <>
            <strong style={s.kind === 'role' && s.color ? { color: s.color } : undefined}>@{s.label}</strong>
            <span>{s.kind === 'role' ? 'роль' : s.hint}</span>
            {first && <kbd>Tab</kbd>}
          </>
        )}
      </SuggestionList>
      <SuggestionList
        items={commands}
        className="slash-suggest panel-surface"
        label="Команды"
        head="Команды"
        keyOf={(c) => c.name}
        accept={acceptCommand}
      >
        {(c, first) => (
          <>
            <strong>/{c.name}</strong>
            <span>{c.description}</span>
            {first && <kbd>Tab</kbd>}
          </>
        )}
      </SuggestionList>
      <SuggestionList
        items={emoji}
        className="emoji-suggest panel-surface"
        label="Подсказки эмодзи"
        keyOf={(e) => e}
        accept={acceptEmojiSuggestion}
      >
        {(e, first) => (
          <>
            <span className="emoji-suggest-glyph">{e}</span>
            {first && <span className="emoji-suggest-hint">Tab</span>}
          </>
        )}
      </SuggestionList>
    </>
  );
}
