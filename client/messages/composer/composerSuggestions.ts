/**
 * The composer's suggestion lists over the active server's roles and members, the slash commands and
 * the emoji table, and the keys that take a suggestion from the field.
 */
import type { KeyboardEvent } from 'react';
import { useActiveServerStore } from '../../servers/activeServer';
import { rememberMention, setComposerText, useComposerStore } from './composerState';
import type { SlashCommand } from './composerText';
import { loadedPickers, loadPickers } from '../pickers/pickersLoader';
import { rememberEmoji } from '../pickers/recentPicks';
import {
  acceptCommandText,
  acceptEmojiText,
  acceptMentionText,
  EMOJI_SUGGESTION_LIMIT,
  emojiQuery,
  matchCommands,
  matchMentions,
  mentionRoles,
  mentionToken,
  type MentionSuggestion,
} from './suggestionRules';
import { throttleTyping } from '../chat/typing';

export function suggestMentions(text: string): void {
  const { serverRoles, serverMembers } = useActiveServerStore.getState();
  useComposerStore.setState({ mentionSuggestions: matchMentions(text, mentionRoles(serverRoles), serverMembers) });
}

export function suggestCommands(text: string): void {
  useComposerStore.setState({ commandSuggestions: matchCommands(text) });
}

/** The emoji table arrives with the pickers' chunk; until then the list waits for it, if still wanted. */
export function suggestEmoji(text: string): void {
  const q = emojiQuery(text);
  const set = (emojiSuggestions: string[]) => useComposerStore.setState({ emojiSuggestions });
  if (q === null) return set([]);
  const pickers = loadedPickers();
  if (pickers) return set(pickers.searchEmoji(q, EMOJI_SUGGESTION_LIMIT));
  set([]);
  loadPickers().then(
    (loaded) => {
      if (useComposerStore.getState().text === text) set(loaded.searchEmoji(q, EMOJI_SUGGESTION_LIMIT));
    },
    () => {},
  );
}

/** What the field runs after every edit. */
export function onComposerEdit(text: string): void {
  suggestMentions(text);
  suggestCommands(text);
  suggestEmoji(text);
  if (text.trim() !== '') throttleTyping();
}

export function acceptMention(suggestion: MentionSuggestion): void {
  rememberMention(`@${suggestion.label}`, mentionToken(suggestion));
  setComposerText(acceptMentionText(useComposerStore.getState().text, suggestion));
  useComposerStore.setState({ mentionSuggestions: [] });
}

export function acceptCommand(command: SlashCommand): void {
  setComposerText(acceptCommandText(command));
  useComposerStore.setState({ commandSuggestions: [] });
}

export function acceptEmojiSuggestion(emoji: string): void {
  setComposerText(acceptEmojiText(useComposerStore.getState().text, emoji));
  rememberEmoji(emoji);
  useComposerStore.setState({ emojiSuggestions: [] });
}

/**
 * Tab or Enter takes the first suggestion of the first list shown (mentions, then commands, then
 * emoji) instead of moving the focus or sending; Escape closes that list. Other keys go on as usual.
 */
export function handleSuggestionKey(event: KeyboardEvent<HTMLInputElement>): void {
  const { mentionSuggestions, commandSuggestions, emojiSuggestions } = useComposerStore.getState();
  const lists = [
    { items: mentionSuggestions, accept: () => acceptMention(mentionSuggestions[0]), field: 'mentionSuggestions' },
    { items: commandSuggestions, accept: () => acceptCommand(commandSuggestions[0]), field: 'commandSuggestions' },
    { items: emojiSuggestions, accept: () => acceptEmojiSuggestion(emojiSuggestions[0]), field: 'emojiSuggestions' },
  ] as const;
  const shown = lists.find((list) => list.items.length > 0);
  if (!shown) return;
  if (event.key === 'Tab' || event.key === 'Enter') {
    event.preventDefault();
    shown.accept();
  } else if (event.key === 'Escape') {
    useComposerStore.setState({ [shown.field]: [] });
  }
}
