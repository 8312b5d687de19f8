/**
 * The emoji picker: a search field, the server's own emoji, then either the search results or the
 * recent emoji and the five groups. It never closes itself; the host decides what a pick does.
 */
import { Clock, Search } from 'lucide-react';
import { useState } from 'react';
import { httpUrl } from '../../core/safeUrl';
import type { ServerEmoji } from '../../core/records';
import { emojiGroups } from './emojiData';
import { searchEmoji } from './emojiSearch';
import { loadRecentEmojis } from './recentPicks';

export interface EmojiPickerProps {
  onPick: (text: string) => void;
  serverEmojis?: readonly ServerEmoji[];
}

function Grid({ items, onPick }: { items: readonly string[]; onPick: (text: string) => void }) {
  return (
    <div className="emoji-picker-grid">
      {items.map((emoji) => (
        <button key={emoji} type="button" title={emoji} onClick={() => onPick(emoji)}>
          {emoji}
        </button>
      ))}
    </div>
  );
}

export function EmojiPicker({ onPick, serverEmojis = [] }: EmojiPickerProps) {
  const [query, setQuery] = useState('');
  // Read once per opening: picks made now show at the next one.
  const [recent] = useState(loadRecentEmojis);
  const q = query.trim().toLowerCase();
  const custom = q === '' ? serverEmojis : serverEmojis.filter((e) => e.name.toLowerCase().includes(q));
  const results = q === '' ? [] : searchEmoji(query);

  return (
    <div className="emoji-picker">
      <label className="emoji-picker-search">
        <Search size={14} aria-hidden="true" />
        <input
          type="text"
          value={query}
          placeholder="Поиск эмодзи по :имени:"
          aria-label="Поиск эмодзи"
          autoFocus
          onChange={(event) => setQuery(event.target.value)}
        />
      </label>
      <div className="emoji-picker-scroll">
        {custom.length > 0 && (
          <section>
            <h4>Эмодзи сервера</h4>
            <div className="emoji-picker-grid is-custom">
              {custom.map((emoji) => {
                const name = `:${emoji.name}:`;
                const src = httpUrl(emoji.image_url);
                return (
                  <button key={emoji.id} type="button" title={name} onClick={() => onPick(name)}>
                    {src ? <img src={src} alt={name} loading="lazy" /> : name}
                  </button>
                );
              })}
            </div>
          </section>
        )}
        {q !== '' ? (
          results.length > 0 ? (
            <section>
              <h4>Результаты</h4>
              <Grid items={results} onPick={onPick} />
            </section>
          ) : (
            <div className="emoji-picker-empty">Ничего не найдено</div>
          )
        ) : (
          <>
            {recent.length > 0 && (
              <section>
                <h4>
                  <Clock size={12} aria-hidden="true" /> Недавние
                </h4>
                <Grid items={recent} onPick={onPick} />
              </section>
            )}
            {emojiGroups.map((group) => (
              <section key={group.name}>
                <h4>{group.name}</h4>
                <Grid items={group.emoji} onPick={onPick} />
              </section>
            ))}
          </>
        )}
      </div>
    </div>
  );
}
