/** The recently picked emoji and stickers, most recent first, in local storage. */
import { loadStringList, writeStorage } from '../../core/storage';

export const RECENT_EMOJIS_KEY = 'zorvant_recent_emojis';
export const RECENT_STICKERS_KEY = 'zorvant_recent_stickers';
const RECENT_EMOJIS_LIMIT = 24;
const RECENT_STICKERS_LIMIT = 16;

function remember(key: string, limit: number, value: string): void {
  const list = [value, ...loadStringList(key).filter((item) => item !== value)].slice(0, limit);
  writeStorage(key, JSON.stringify(list));
}

export const loadRecentEmojis = (): string[] => loadStringList(RECENT_EMOJIS_KEY);
export const rememberEmoji = (text: string): void => remember(RECENT_EMOJIS_KEY, RECENT_EMOJIS_LIMIT, text);
export const loadRecentStickers = (): string[] => loadStringList(RECENT_STICKERS_KEY);
export const rememberSticker = (id: string): void => remember(RECENT_STICKERS_KEY, RECENT_STICKERS_LIMIT, id);
