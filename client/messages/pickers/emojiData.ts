/**
 * The built-in emoji: five groups for the picker (200 in all) and the search aliases. Loaded on
 * demand with the pickers, never with the page. Emoji whose standard form carries the variation
 * selector U+FE0F are stored with it.
 */

export interface EmojiGroup {
  name: string;
  emoji: readonly string[];
}

const chars = (text: string): string[] => text.trim().split(/\s+/);

// prettier-ignore
export const emojiGroups: readonly EmojiGroup[] = [
  {
    name: 'Смайлы',
    emoji: chars(`
      😀 😃 😄 😁 😆 😅 🤣 😂 🙂 🙃 😉 😊 😇 🥰 😍 🤩 😘 😗 😋 😛 😜 🤪 🤑 🤗 🤭 🤫 🤔
      🤐 😐 😑 😶 😏 😒 🙄 😬 😌 😔 😪 🤤 😴 😷 🤒 🤕 🤢 🤮 🤧 🥵 🥶 🥴 😵 🤯 🥳 😎 🤓 🧐
      😕 🙁 😟 😮 😯 😲 😳 🥺 😦 😧 😨 😰 😥 😢 😭 😱 😞 😩 😫 🥱 😤 😡 😠 🤬 😈`),
  },
  {
    name: 'Жесты',
    emoji: chars(`
      👍 👎 👌 🤌 🤏 ✌️ 🤞 🤟 🤘 🤙 👈 👉 👆 👇 ☝️ ✋ 🤚 🖐️ 🖖 👋 🤝 🙏 ✍️ 💪 🦾 👏 🙌 👐 🤲 🫶`),
  },
  {
    name: 'Сердца',
    emoji: chars(`❤️ 🧡 💛 💚 💙 💜 🖤 🤍 🤎 💔 ❣️ 💕 💞 💓 💗 💖 💘 💝 💟 ♥️`),
  },
  {
    name: 'Символы',
    emoji: chars(`
      🔥 ✨ ⭐ 🌟 💫 ⚡ 💥 💯 ✅ ❌ ❓ ❗ ‼️ ⁉️ 💤 🎉 🎊 🏆 🥇 🎯 👀 💀 ☠️ 👻 👽 🤖 💩 🌈 ☀️ 🌙`),
  },
  {
    name: 'Объекты',
    emoji: chars(`
      🎮 🕹️ 🎧 🎵 🎶 🎬 📷 💻 🖥️ 📱 ⌨️ 🖱️ 💾 🔋 🔌 🔍 🔒 🔑 🛠️ ⚙️ 🍕 🍔 🍟 🌭 🍿 🍩 ☕ 🍺 🍻 🥤
      ⚽ 🏀 🎲 🃏 🎸 🚀 🛸 🌍 🎁 📌`),
  },
];

export type EmojiAlias = readonly [emoji: string, aliases: readonly string[]];

/**
 * Emoji and their search words: a Latin short name first, further Latin words, Russian words last.
 * Only these emoji can be found by search; the raised eyebrow is in no group.
 */
// prettier-ignore
export const emojiAliases: readonly EmojiAlias[] = [
  ['😀', ['grinning', 'smile', 'улыбка']],
  ['😃', ['smiley', 'радость']],
  ['😄', ['laugh', 'хаха']],
  ['😁', ['grin', 'ухмылка']],
  ['😆', ['laughing', 'ржака']],
  ['😅', ['sweat_smile', 'неловко']],
  ['🤣', ['rofl', 'lol', 'ржу']],
  ['😂', ['joy', 'laughing', 'слёзы', 'смех']],
  ['🙂', ['slight_smile', 'мило']],
  ['🙃', ['upside_down', 'перевёрнутый']],
  ['😉', ['wink', 'подмигивание']],
  ['😊', ['blush', 'смущение']],
  ['😇', ['innocent', 'ангел']],
  ['🥰', ['smiling_hearts', 'влюблённость']],
  ['😍', ['heart_eyes', 'обожаю']],
  ['🤩', ['star_struck', 'восторг']],
  ['😘', ['kiss', 'поцелуй']],
  ['😋', ['yum', 'вкусно']],
  ['😜', ['stuck_out_tongue_wink', 'дразнилка']],
  ['🤪', ['zany', 'безумие']],
  ['🤔', ['thinking', 'думаю', 'хм']],
  ['🤨', ['raised_eyebrow', 'сомнение']],
  ['😐', ['neutral', 'нейтрально']],
  ['🙄', ['roll_eyes', 'закатить']],
  ['😴', ['sleeping', 'сплю']],
  ['😎', ['sunglasses', 'cool', 'круто']],
  ['🤓', ['nerd', 'ботаник']],
  ['🥳', ['partying', 'вечеринка']],
  ['😭', ['sob', 'рыдаю', 'плачу']],
  ['😢', ['cry', 'грусть']],
  ['😱', ['scream', 'ужас']],
  ['😡', ['rage', 'ярость', 'злость']],
  ['😠', ['angry', 'сердитый']],
  ['🤬', ['cursing', 'ругань']],
  ['😈', ['smiling_imp', 'чертёнок']],
  ['💀', ['skull', 'череп', 'умер']],
  ['👍', ['thumbsup', '+1', 'like', 'лайк', 'класс']],
  ['👎', ['thumbsdown', '-1', 'dislike', 'дизлайк']],
  ['👌', ['ok_hand', 'ok', 'окей']],
  ['✌️', ['victory', 'мир']],
  ['🤞', ['crossed_fingers', 'удачи']],
  ['🤙', ['call_me', 'созвон']],
  ['👋', ['wave', 'привет']],
  ['🙏', ['pray', 'please', 'спасибо', 'молитва']],
  ['💪', ['muscle', 'сила', 'бицепс']],
  ['👏', ['clap', 'аплодисменты', 'браво']],
  ['🙌', ['raised_hands', 'хвала']],
  ['🫶', ['heart_hands', 'обнимаю']],
  ['❤️', ['heart', 'red_heart', 'сердце', 'любовь']],
  ['🧡', ['orange_heart', 'оранжевое']],
  ['💛', ['yellow_heart', 'жёлтое']],
  ['💚', ['green_heart', 'зелёное']],
  ['💙', ['blue_heart', 'синее']],
  ['💜', ['purple_heart', 'фиолетовое']],
  ['🖤', ['black_heart', 'чёрное']],
  ['🤍', ['white_heart', 'белое']],
  ['💔', ['broken_heart', 'разбитое', 'расставание']],
  ['💕', ['two_hearts', 'нежность']],
  ['💖', ['sparkling_heart', 'сияние']],
  ['🔥', ['fire', 'lit', 'огонь']],
  ['✨', ['sparkles', 'блёстки']],
  ['⭐', ['star', 'звезда']],
  ['🌟', ['star2', 'звёздочка']],
  ['⚡', ['zap', 'молния']],
  ['💥', ['boom', 'бум']],
  ['💯', ['100', 'сто', 'точно']],
  ['✅', ['check', 'готово']],
  ['❌', ['x', 'нет']],
  ['❓', ['question', 'вопрос']],
  ['❗', ['exclamation', 'важно']],
  ['🎉', ['tada', 'party', 'праздник', 'ура']],
  ['🎊', ['confetti', 'конфетти']],
  ['🏆', ['trophy', 'победа', 'кубок']],
  ['🎯', ['dart', 'цель']],
  ['👀', ['eyes', 'глаза']],
  ['👻', ['ghost', 'призрак']],
  ['🤖', ['robot', 'робот']],
  ['💩', ['poop', 'какашка']],
  ['🌈', ['rainbow', 'радуга']],
  ['🎮', ['video_game', 'игра', 'геймпад']],
  ['🎧', ['headphones', 'наушники']],
  ['🎵', ['musical_note', 'музыка']],
  ['💻', ['laptop', 'ноутбук']],
  ['📱', ['phone', 'телефон']],
  ['🔒', ['lock', 'замок']],
  ['🔑', ['key', 'ключ']],
  ['🍕', ['pizza', 'пицца']],
  ['🍔', ['burger', 'бургер']],
  ['☕', ['coffee', 'кофе', 'утро']],
  ['🍺', ['beer', 'пиво']],
  ['⚽', ['soccer', 'футбол']],
  ['🚀', ['rocket', 'ракета']],
  ['🎁', ['gift', 'подарок']],
  ['📌', ['pushpin', 'закреп']],
];
