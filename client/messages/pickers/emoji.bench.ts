// The emoji search per keystroke and the opening of the emoji picker, each beside a plain loop over
// the same data measured in the same run. One search op types four words a character at a time (32
// queries over all 94 alias rows); one opening op draws the whole picker (search, recent, the five
// groups: 200 buttons) into a fresh node and takes it down again.
import { createElement } from 'react';
import { flushSync } from 'react-dom';
import { createRoot } from 'react-dom/client';
import { bench, describe } from 'vitest';
import { emojiAliases, emojiGroups } from './emojiData';
import { EmojiPicker } from './EmojiPicker';
import { searchEmoji } from './emojiSearch';
import { rememberEmoji } from './recentPicks';

const WORDS = ['heart', 'thumbsup', 'улыбка', 'сомнение'];
const KEYSTROKES = WORDS.flatMap((word) => Array.from(word, (_, i) => word.slice(0, i + 1)));
let sink = 0;

/** The search as the rule reads: every alias lower-cased and tested, in table order, up to 40. */
function plainSearch(query: string, maximum = 40): string[] {
  const q = query.trim().toLowerCase();
  const found: string[] = [];
  if (q === '') return found;
  for (const [emoji, aliases] of emojiAliases) {
    if (found.length >= maximum) break;
    for (const alias of aliases) {
      if (alias.toLowerCase().includes(q)) {
        found.push(emoji);
        break;
      }
    }
  }
  return found;
}

describe('emoji search, one keystroke after another', () => {
  bench('searchEmoji', () => {
    for (const q of KEYSTROKES) sink += searchEmoji(q).length;
  });
  bench('plain loop over the alias table', () => {
    for (const q of KEYSTROKES) sink += plainSearch(q).length;
  });
});

for (const e of ['🔥', '👍', '😂', '❤️', '🎉', ':zorvant:']) rememberEmoji(e);

/** The same buttons, headings and field as the picker, built with the DOM alone. */
function plainPicker(host: HTMLElement): void {
  const picker = document.createElement('div');
  const input = document.createElement('input');
  input.placeholder = 'Поиск эмодзи по :имени:';
  picker.append(input);
  const groups = [
    { name: 'Недавние', emoji: JSON.parse(localStorage.getItem('zorvant_recent_emojis') ?? '[]') },
    ...emojiGroups,
  ];
  for (const group of groups) {
    const heading = document.createElement('h4');
    heading.textContent = group.name;
    const grid = document.createElement('div');
    for (const emoji of group.emoji as string[]) {
      const button = document.createElement('button');
      button.type = 'button';
      button.title = emoji;
      button.textContent = emoji;
      button.addEventListener('click', () => (sink += 1));
      grid.append(button);
    }
    picker.append(heading, grid);
  }
  host.append(picker);
  input.focus();
}

// Each opening is tens of milliseconds in jsdom: give both sides time for enough samples.
const OPENING = { time: 4_000, iterations: 40 };

describe('opening the emoji picker', () => {
  bench(
    'EmojiPicker',
    () => {
      const host = document.body.appendChild(document.createElement('div'));
      const root = createRoot(host);
      flushSync(() => root.render(createElement(EmojiPicker, { onPick: () => (sink += 1) })));
      sink += host.querySelectorAll('button').length;
      root.unmount();
      host.remove();
    },
    OPENING,
  );
  bench(
    'plain DOM loop over the same groups',
    () => {
      const host = document.body.appendChild(document.createElement('div'));
      plainPicker(host);
      sink += host.querySelectorAll('button').length;
      host.remove();
    },
    OPENING,
  );
});
