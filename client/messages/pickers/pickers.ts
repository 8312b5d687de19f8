/** The chunk loaded on demand: the emoji table with its search, and both pickers. */
export { EmojiPicker } from './EmojiPicker';
export { StickerPicker } from './StickerPicker';
export { searchEmoji } from './emojiSearch';
