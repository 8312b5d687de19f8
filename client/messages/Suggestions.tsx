/** The mention, command and emoji suggestion lists floating above the composer. */
import type { MouseEvent } from 'react';
import { useComposerStore } from './ComposerState';
import { acceptCommand, acceptEmojiSuggestion, acceptMention } from './suggestions';

// A press on a suggestion must not take the focus from the text field.
const keepFocus = (event: MouseEvent) => event.preventDefault();

function TabHint({ first }: { first: boolean }) {
  return first ? <kbd>Tab</kbd> : null;
}

export function Suggestions() {
  const mentions = useComposerStore((s) => s.mentionSuggestions);
  const commands = useComposerStore((s) => s.commandSuggestions);
  const emoji = useComposerStore((s) => s.emojiSuggestions);
  return (
    <>
      {mentions.length > 0 && (
        <div className="slash-suggest mention-suggest" role="listbox" aria-label="Упоминания">
          <div className="slash-suggest-head">Участники и роли</div>
          {mentions.map((s, i) => (
            <button
              key={`${s.kind}:${s.id}`}
              type="button"
              role="option"
              aria-selected={i === 0}
              className={i === 0 ? 'is-first' : undefined}
              onMouseDown={keepFocus}
              onClick={() => acceptMention(s)}
            >
              <strong style={s.kind === 'role' && s.color ? { color: s.color } : undefined}>@{s.label}</strong>
              <span>{s.kind === 'role' ? 'роль' : s.hint}</span>
              <TabHint first={i === 0} />
            </button>
          ))}
        </div>
      )}
      {commands.length > 0 && (
        <div className="slash-suggest" role="listbox" aria-label="Команды">
          <div className="slash-suggest-head">Команды</div>
          {commands.map((c, i) => (
            <button
              key={c.name}
              type="button"
              role="option"
              aria-selected={i === 0}
              className={i === 0 ? 'is-first' : undefined}
              onMouseDown={keepFocus}
              onClick={() => acceptCommand(c)}
            >
              <strong>/{c.name}</strong>
              <span>{c.description}</span>
              <TabHint first={i === 0} />
            </button>
          ))}
        </div>
      )}
      {emoji.length > 0 && (
        <div className="emoji-suggest" role="listbox" aria-label="Подсказки эмодзи">
          {emoji.map((e, i) => (
            <button
              key={e}
              type="button"
              role="option"
              aria-selected={i === 0}
              className={i === 0 ? 'is-first' : undefined}
              onMouseDown={keepFocus}
              onClick={() => acceptEmojiSuggestion(e)}
            >
              <span className="emoji-suggest-glyph">{e}</span>
              {i === 0 && <span className="emoji-suggest-hint">Tab</span>}
            </button>
          ))}
        </div>
      )}
    </>
  );
}
