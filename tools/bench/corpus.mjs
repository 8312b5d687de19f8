// Deterministic corpus of chat messages as people write them: mostly short Russian text, with the
// marks, mentions, links, emoji and blocks of the client's markdown mixed in at plausible rates.

import { seededRandom } from '../random.mjs';

const words = (
  'привет как дела сегодня вечером созвон игра сервер канал кто будет через минут пять ок давай ' +
  'посмотрел видео нормально вообще тоже думаю что надо обновить клиент работает не работает ' +
  'ребята спасибо всем завтра встреча в восемь ссылка скинь файл голосовой чат стрим начинаю ' +
  'патч вышел баг нашёл исправили релиз тест код ревью готово потом lol gg wp ok build deploy'
).split(' ');
const userIds = ['1a2b3c', '77f00d', 'u123456', 'k9', 'anna_k', 'bob-42'];
const roleIds = ['r1', 'mods', 'admins'];
const emoji = ['pog', 'kek', 'smile', 'fire', 'pepe_sad', 'ok_hand'];
const hosts = [
  'https://example.com/docs',
  'https://youtu.be/dQw4w9WgXcQ',
  'http://127.0.0.1:8787/api',
  'https://github.com/org/repo/pull/42',
];

export const resolvers = {
  resolveMention: (id) =>
    userIds.includes(id) ? (id.length % 2 ? id.toUpperCase() : { name: id, color: '#3366ff' }) : null,
  resolveRoleMention: (id) => (roleIds.includes(id) ? { name: id, color: '#ff8800' } : null),
  resolveEmoji: (name) => (emoji.includes(name) ? `https://cdn.example/emoji/${name}.png` : null),
  compactImages: true,
};

function makeCorpus(count, seed = 42) {
  const random = seededRandom(seed);
  const pick = (list) => list[Math.floor(random() * list.length)];
  const sentence = (min, max) => {
    const n = min + Math.floor(random() * (max - min + 1));
    const out = [];
    for (let i = 0; i < n; i++) {
      const r = random();
      let w = pick(words);
      if (r < 0.04) w = `**${w}**`;
      else if (r < 0.07) w = `*${w}*`;
      else if (r < 0.08) w = `_${w}_`;
      else if (r < 0.09) w = `~~${w}~~`;
      else if (r < 0.1) w = `||${w}||`;
      else if (r < 0.11) w = `__${w}__`;
      else if (r < 0.13) w = `\`${w}\``;
      else if (r < 0.16) w = `<@${pick(userIds)}>`;
      else if (r < 0.165) w = `<@&${pick(roleIds)}>`;
      else if (r < 0.19) w = `:${pick(emoji)}:`;
      else if (r < 0.2) w = pick(hosts);
      else if (r < 0.205) w = `[${w}](${pick(hosts)})`;
      else if (r < 0.207) w = `<t:${1700000000 + Math.floor(random() * 1e7)}:${pick(['R', 't', 'f', 'd'])}>`;
      out.push(w);
    }
    let s = out.join(' ');
    s = s[0].toUpperCase() + s.slice(1);
    return s + pick(['', '', '.', '!', '?', ')', ' :)', '...']);
  };
  const messages = [];
  for (let i = 0; i < count; i++) {
    const r = random();
    let m;
    if (r < 0.6) m = sentence(2, 12);
    else if (r < 0.75) m = `${sentence(1, 4)}\n${sentence(3, 14)}`;
    else if (r < 0.8)
      m = `${sentence(2, 6)}:\n\`\`\`${pick(['js', 'ts', 'py', ''])}\nconst x = await api.get("/servers");\nif (!x.ok) throw new Error(x.status);\n\`\`\``;
    else if (r < 0.85) m = `${sentence(1, 3)}\n- ${sentence(1, 4)}\n- ${sentence(1, 4)}\n- [x] ${sentence(1, 3)}`;
    else if (r < 0.9) m = `> ${sentence(3, 10)}\n${sentence(1, 6)}`;
    else if (r < 0.92) m = `# ${sentence(1, 3)}\n${sentence(5, 20)}\n-# ${sentence(2, 5)}`;
    else if (r < 0.94) m = `![](https://cdn.example/uploads/${i}.png)`;
    else if (r < 0.96) m = `>>> ${sentence(5, 12)}\n${sentence(5, 12)}\n${sentence(2, 8)}`;
    else m = sentence(20, 60);
    messages.push(m);
  }
  return messages;
}

export const corpus = makeCorpus(20_000);

/** Hostile shapes: each gives a text of about `size` characters. */
export const adversarial = {
  'stars *': (n) => '*'.repeat(n),
  'underscores _': (n) => '_'.repeat(n),
  'image openers ![': (n) => '!['.repeat(n / 2),
  'angle brackets <': (n) => '<'.repeat(n),
  'backticks `': (n) => '`'.repeat(n),
  'spoiler bars ||': (n) => '|'.repeat(n),
  'nested brackets [[[': (n) => '['.repeat(n - 12) + '](http://x)',
  'brackets and parens [(': (n) => '[]('.repeat(n / 3),
  'mention openers <@': (n) => '<@'.repeat(n / 2),
  'role openers <@&x': (n) => '<@&x'.repeat(n / 4),
  'timestamp openers <t:1': (n) => '<t:1'.repeat(n / 4),
  'open emphasis _a ': (n) => '_a '.repeat(n / 3),
  'open links [a](http://x': (n) => '[a](http://x'.repeat(n / 12),
  'open images ![a](http://x': (n) => '![a](http://x'.repeat(n / 13),
  'emoji chain :aa:': (n) => ':aa'.repeat(n / 3),
  'bold with code **a `b` ': (n) => '**a `b` '.repeat(n / 8),
  'scheme runs http://': (n) => 'http://'.repeat(n / 7),
  'star pairs *a': (n) => '*a'.repeat(n / 2),
  'heading spaces #   \\u2028': (n) => '#' + ' '.repeat(n - 2) + '\u2028',
  'list spaces -   \\u2028': (n) => '-' + ' '.repeat(n - 3) + '\u2028x',
  'quote lines > ': (n) => '> a\n'.repeat(n / 4),
  'fence lines ```': (n) => '```\n'.repeat(n / 4),
  'mixed specials': (n) => {
    const random = seededRandom(7);
    const parts = ['*', '_', '~', '|', '`', '![', '[', ']', '(', ')', '<@', '<t:', ':', 'a', ' ', 'http://'];
    let s = '';
    while (s.length < n) s += parts[Math.floor(random() * parts.length)];
    return s.slice(0, n);
  },
};
