// Demo data: the same accounts, servers and history on every start, dated back from the seed time.
import { addChannel, addMember, addMessage, addRole, addServer, addUser, PERM } from './state.mjs';
import { digest, hashPassword } from './util.mjs';
import { seededRandom } from '../random.mjs';

export const SEED_ACCOUNTS = {
  demo: { email: 'demo@zorvant.test', password: 'demo-password', username: 'demo' },
  vera: { email: 'vera@zorvant.test', password: 'vera-password', username: 'Вера' },
  totp: { email: 'totp@zorvant.test', password: 'totp-password', username: 'Страж' },
  unverified: { email: 'new@zorvant.test', password: 'new-password', username: 'Новичок' },
  lev: { email: 'lev@zorvant.test', password: 'lev-password', username: 'Лев' },
  mila: { email: 'mila@zorvant.test', password: 'mila-password', username: 'Мила' },
  timur: { email: 'timur@zorvant.test', password: 'timur-password', username: 'Тимур' },
  arina: { email: 'arina@zorvant.test', password: 'arina-password', username: 'Арина' },
  oleg: { email: 'oleg@zorvant.test', password: 'oleg-password', username: 'Олег' },
};

/** The second factor of the totp account: RFC 6238 over this base32 secret, or a recovery code. */
export const SEED_TOTP_SECRET = 'ZORVANTTOTPDEMOSECRET234';
export const SEED_RECOVERY_CODES = ['RECOVERY-0001', 'RECOVERY-0002', 'RECOVERY-0003'];
export const SEED_INVITES = { lounge: 'lounge2026', games: 'igrovaya-go' };

// Seeding runs on every reset; hashing the same demo passwords each time would only cost time.
const hashCache = new Map();
async function seedHash(password) {
  if (!hashCache.has(password)) hashCache.set(password, await hashPassword(password));
  return hashCache.get(password);
}

export function buildCatalogue(baseUrl) {
  return {
    cosmetics: [
      {
        id: 'cos_aurora',
        kind: 'avatar_frame',
        name: 'Северное сияние',
        image_url: '/static/cosmetics/frame-aurora.svg',
      },
      { id: 'cos_orbit', kind: 'avatar_frame', name: 'Орбита', image_url: '/static/cosmetics/frame-orbit.svg' },
      { id: 'cos_nebula', kind: 'nameplate', name: 'Туманность', image_url: '/static/cosmetics/plate-nebula.svg' },
      { id: 'cos_taiga', kind: 'banner', name: 'Тайга', image_url: '/static/cosmetics/banner-taiga.svg' },
    ],
    stickerPacks: [
      {
        id: 'stp_zorvantiki',
        name: 'Зорвантики',
        cover_url: `${baseUrl}/static/stickers/cover.svg`,
        stickers: ['privet', 'ura', 'grust', 'kofe'].map((slug, i) => ({
          id: `stk_${i + 1}`,
          name: ['Привет', 'Ура', 'Грусть', 'Кофе'][i],
          image_url: `${baseUrl}/static/stickers/${slug}.svg`,
        })),
      },
    ],
    announcements: [
      {
        id: 'ann-2026-12-welcome',
        title: 'Зорвант 0.2 уже здесь',
        body: 'Папки серверов, закреплённые сообщения и новый голосовой движок. Спасибо, что вы с нами!',
        severity: 'info',
      },
    ],
    featureFlags: { voice: true, screen_share: true, stickers: true },
    ads: [
      {
        placement: 'client_home',
        format: 'card',
        image_url: null,
        title: 'Зорвант Плюс',
        body: 'Анимированные рамки, крупные вложения и свой тег сервера.',
        cta_label: 'Подробнее',
        cta_url: 'https://zorvant.example/plus',
      },
    ],
    games: [
      { name: 'Dota 2', cover_path: '/static/games/dota-2.svg' },
      { name: 'Minecraft', cover_path: '/static/games/minecraft.svg' },
      { name: 'Terraria', cover_path: '/static/games/terraria.svg' },
      { name: 'Factorio', cover_path: '/static/games/factorio.svg' },
      { name: 'Stardew Valley', cover_path: '/static/games/stardew-valley.svg' },
      { name: 'Counter-Strike 2', cover_path: '/static/games/counter-strike-2.svg' },
    ],
  };
}

export const GENERAL_LINES = [
  'Всем привет! Как проходит неделя?',
  'Кто-нибудь уже пробовал новую сборку? Говорят, **голос** стал заметно чище.',
  'Я только с работы, сейчас догоню переписку',
  'Вот это поворот :zorvant:',
  'Напоминаю: в пятницу в 20:00 созвон в `Общий голосовой`',
  'Полностью согласна',
  'Ссылка на заметки со встречи: https://zorvant.example/notes/2026-12',
  '> Лучше поздно, чем никогда\nНо лучше никогда, чем поздно 😄',
  'Список на выходные:\n- купить чай\n- дочитать «Мастера и Маргариту»\n- наконец-то разобрать балкон',
  'Кто знает, как в `git` отменить последний коммит, но оставить изменения?',
  '```bash\ngit reset --soft HEAD~1\n```\nВот так, изменения останутся в индексе.',
  'Спасибо, выручил!',
  '||Спойлер: в конце все живы||',
  'Кстати, встреча переносится на <t:1797523200:F>',
  '*Задумчиво смотрит в окно*',
  'Сегодня в Москве -12, а у вас?',
  'В Казани метель, дороги замело',
  'А у нас в Сочи +9 и солнце ☀️',
  'Порекомендуйте подкаст про космос, пожалуйста',
  '~~Я не опоздаю~~ Я немного опоздаю',
  'Ура, наконец-то починили уведомления!',
  '1. Открыть настройки\n2. Вкладка «Уведомления»\n3. Режим «Только упоминания»',
  '__Важно__: не забудьте обновить клиент до последней версии',
  'Хорошего вечера всем 👋',
  'Доброе утро! ☕',
  'Кто за пиццу после созвона? 🍕',
  'Я за, но только без ананасов',
  'Ананасы — это прекрасно, не спорьте',
  'Кажется, у меня микрофон опять шумит. Слышно меня?',
  'Слышно отлично',
  'Скинула фото с прогулки в #оффтоп',
  'Годнота, спасибо',
  '-# сообщение отредактировано модератором',
  'Какой у вас любимый фильм Тарковского?',
  '«Сталкер», без вариантов',
  '«Солярис»! Там музыка невероятная',
  'Новый год уже через две недели, а я ещё не купил ни одного подарка 😅',
  '- [x] ёлка\n- [ ] подарки\n- [ ] оливье',
  'Код ревью на сегодня закончил, ухожу отдыхать',
  'Посмотрите, пожалуйста, мой PR, там немного: https://zorvant.example/pr/512',
];

const GAME_LINES = [
  'Кто сегодня в рейд?',
  'Я в деле, буду в 21:00 по Москве',
  'Нужен ещё один человек в пати, кидайте заявку',
  'Вчерашний матч был **огонь**',
  'Обновление вышло, весит 12 ГБ 😭',
  'Скриншот с финального босса: https://zorvant.example/shots/boss.png',
  'Собираю команду на турнир в субботу',
  'Кто-нибудь играет в Factorio? Хочу построить мегабазу вместе',
  'Я! Только у меня всё в спагетти из конвейеров',
  'Сервер Minecraft снова работает, адрес в закрепе',
  '`/join lobby` — и вы с нами',
  'GG, хорошая была игра',
];

const OFFTOP_LINES = [
  'Смотрите, какой закат был сегодня над Невой',
  'Кто-нибудь читал «Пикник на обочине»?',
  'Я сделала кофе в турке впервые — вышло съедобно!',
  'Мой кот научился открывать холодильник. Помогите.',
  'Посоветуйте наушники до 10 тысяч',
  'Фото с Байкала, лёд прозрачный как стекло',
];

export async function seed(state, { seedTime = Date.now() } = {}) {
  const t = (minutesAgo) => new Date(seedTime - minutesAgo * 60_000).toISOString();
  const avatar = (slug) => `${state.baseUrl}/static/avatars/${slug}.svg`;

  const users = {};
  for (const [key, acc] of Object.entries(SEED_ACCOUNTS)) {
    users[key] = addUser(state, {
      username: acc.username,
      email: acc.email,
      passwordHash: await seedHash(acc.password),
      verified: key !== 'unverified',
      avatar_url: key === 'unverified' ? null : avatar(key),
      created_at: t(60 * 24 * 200),
      status: 'offline',
    });
  }
  users.demo.bio = 'Показываю, как устроен Зорвант.';
  users.vera.bio = 'Люблю настолки, кофе и длинные прогулки.';
  users.totp.totpSecret = SEED_TOTP_SECRET;
  users.totp.recoveryCodes = new Set(SEED_RECOVERY_CODES.map(digest));
  users.vera.presence = { status: 'online', activity_name: 'Dota 2', streaming: false };
  users.lev.presence = { status: 'idle', activity_name: null, streaming: false };
  users.mila.presence = { status: 'dnd', activity_name: null, streaming: false };
  // The unconfirmed account has a code waiting in its mailbox, as after a registration.
  users.unverified.pendingVerify = { digest: digest('123456'), expiresAt: seedTime + 24 * 3600_000 };
  state.sendMail(users.unverified.email, 'verification', '123456');

  // ---- Зорвант Лаунж -------------------------------------------------------
  const lounge = addServer(state, {
    name: 'Зорвант Лаунж',
    ownerId: users.demo.id,
    slug: 'zorvant-lounge',
    description: 'Уютное место для разговоров обо всём',
    verified: true,
    discoverable: true,
    featured: true,
    category: 'Сообщество',
    tag: 'ZRV',
    tag_icon_url: `${state.baseUrl}/static/emoji/zorvant.svg`,
    icon_url: `${state.baseUrl}/static/icons/lounge.svg`,
  });
  const admin = addRole(state, lounge.id, {
    name: 'Админ',
    color: '#E74C3C',
    permissions: PERM.ADMINISTRATOR,
    position: 3,
  });
  const mod = addRole(state, lounge.id, {
    name: 'Модератор',
    color: '#3498DB',
    permissions:
      PERM.MANAGE_MESSAGES |
      PERM.KICK_MEMBERS |
      PERM.BAN_MEMBERS |
      PERM.MUTE_MEMBERS |
      PERM.VIEW_AUDIT_LOG |
      PERM.MANAGE_CHANNELS,
    position: 2,
  });
  const regular = addRole(state, lounge.id, { name: 'Участник', color: '#2ECC71', permissions: 0, position: 1 });
  state.member(lounge.id, users.demo.id).role_ids.push(admin.id);
  addMember(state, lounge.id, users.vera.id, { role_ids: [mod.id], nickname: 'Верочка' });
  for (const k of ['lev', 'mila', 'timur', 'arina', 'totp'])
    addMember(state, lounge.id, users[k].id, { role_ids: [regular.id] });

  const ch = (serverId, name, channel_type, extra = {}) =>
    addChannel(state, serverId, { name, channel_type, ...extra });
  ch(lounge.id, 'Добро пожаловать', 'category');
  const welcome = ch(lounge.id, 'добро-пожаловать', 'welcome', {
    topic: '# Привет, {user}!\nЗдесь собираются друзья Зорванта. Загляни в **#правила** и представься в **#общий**.',
    welcome_enabled: true,
  });
  ch(lounge.id, 'правила', 'rules', {
    topic:
      '1. Уважайте друг друга\n2. Без спама и рекламы\n3. Спойлеры — только под `||спойлер||`\n4. Модераторы всегда правы, даже когда нет 🙂',
  });
  ch(lounge.id, 'Общение', 'category');
  const general = ch(lounge.id, 'общий', 'text', {
    topic: 'Болтаем обо всём. Markdown работает: **жирный**, *курсив*, `код`.',
  });
  const offtop = ch(lounge.id, 'оффтоп', 'text', { topic: 'Фото, котики и всё остальное' });
  const memes = ch(lounge.id, 'мемы', 'text', { slowmode_seconds: 10 });
  const modroom = ch(lounge.id, 'модераторская', 'text', { allowed_role_ids: [mod.id] });
  ch(lounge.id, 'Информация', 'category');
  const news = ch(lounge.id, 'новости', 'text', { topic: 'Обновления Зорванта' });
  ch(lounge.id, 'Голосовые', 'category');
  ch(lounge.id, 'Общий голосовой', 'voice');
  ch(lounge.id, 'Тихая комната', 'voice', { user_limit: 5 });

  state.emojis
    .get(lounge.id)
    .push(
      { id: state.nextId('emj'), name: 'zorvant', image_url: `${state.baseUrl}/static/emoji/zorvant.svg` },
      { id: state.nextId('emj'), name: 'kotik', image_url: `${state.baseUrl}/static/emoji/kotik.svg` },
    );

  // ---- Игровая ---------------------------------------------------------------
  const games = addServer(state, {
    name: 'Игровая',
    ownerId: users.vera.id,
    slug: 'igrovaya',
    description: 'Ищем тиммейтов, делимся скриншотами',
    discoverable: true,
    category: 'Игры',
    icon_url: `${state.baseUrl}/static/icons/games.svg`,
  });
  const organizer = addRole(state, games.id, {
    name: 'Организатор',
    color: '#F1C40F',
    permissions:
      PERM.MANAGE_CHANNELS | PERM.MANAGE_MESSAGES | PERM.KICK_MEMBERS | PERM.MUTE_MEMBERS | PERM.VIEW_AUDIT_LOG,
    position: 2,
  });
  const player = addRole(state, games.id, { name: 'Игрок', color: '#9B59B6', permissions: 0, position: 1 });
  addMember(state, games.id, users.demo.id, { role_ids: [player.id] });
  addMember(state, games.id, users.timur.id, { role_ids: [organizer.id] });
  for (const k of ['oleg', 'arina']) addMember(state, games.id, users[k].id, { role_ids: [player.id] });
  ch(games.id, 'Текстовые каналы', 'category');
  const gamesGeneral = ch(games.id, 'общий', 'text');
  const lfg = ch(games.id, 'поиск-команды', 'text', { topic: 'Пишите игру, время и сколько нужно человек' });
  ch(games.id, 'скриншоты', 'text');
  ch(games.id, 'Голосовые каналы', 'category');
  ch(games.id, 'Лобби', 'voice');
  ch(games.id, 'Рейд', 'voice', { user_limit: 10 });

  // ---- Книжный клуб: a public server that demo has not joined ----------------
  const books = addServer(state, {
    name: 'Книжный клуб',
    ownerId: users.mila.id,
    slug: 'knizhnyi-klub',
    description: 'Читаем по книге в месяц и спорим о финалах',
    discoverable: true,
    featured: true,
    category: 'Хобби',
  });
  addMember(state, books.id, users.lev.id);
  const booksGeneral = ch(books.id, 'общий', 'text');

  state.invites.set(SEED_INVITES.lounge, {
    code: SEED_INVITES.lounge,
    server_id: lounge.id,
    inviter_id: users.demo.id,
    created_at: t(600),
    uses: 0,
  });
  state.invites.set(SEED_INVITES.games, {
    code: SEED_INVITES.games,
    server_id: games.id,
    inviter_id: users.vera.id,
    created_at: t(600),
    uses: 0,
  });

  // ---- history -----------------------------------------------------------------
  const rand = seededRandom(20261216);
  const pick = (list) => list[Math.floor(rand() * list.length)];

  function history(channel, authors, lines, count, startMinutesAgo, { mentionable = [], roleMention = null } = {}) {
    let minutesAgo = startMinutesAgo;
    let author = pick(authors);
    const written = [];
    for (let i = 0; i < count; i++) {
      // Runs by one author a minute or two apart, then a longer pause and another voice.
      if (rand() < 0.55) author = pick(authors);
      minutesAgo -= rand() < 0.7 ? 1 + Math.floor(rand() * 3) : 20 + Math.floor(rand() * 180);
      let content = pick(lines);
      if (mentionable.length && rand() < 0.08) content = `<@${pick(mentionable).id}> ${content}`;
      if (roleMention && rand() < 0.02) content = `<@&${roleMention.id}> ${content}`;
      const replyTo =
        written.length > 3 && rand() < 0.12 ? written[written.length - 1 - Math.floor(rand() * 3)].id : null;
      const m = addMessage(state, channel, {
        authorId: author.id,
        content,
        replyTo,
        createdAt: t(Math.max(minutesAgo, 0)),
      });
      if (rand() < 0.04) m.updated_at = t(Math.max(minutesAgo - 1, 0));
      if (rand() < 0.1) m.reactions.set(pick(['👍', '😂', '🔥', '❤️']), new Set([pick(authors).id, pick(authors).id]));
      written.push(m);
    }
    return written;
  }

  const loungeFolk = [users.demo, users.vera, users.lev, users.mila, users.timur, users.arina];
  for (const [i, u] of [users.vera, users.lev, users.mila, users.timur, users.arina, users.totp].entries()) {
    addMessage(state, welcome, {
      authorId: u.id,
      content: '',
      systemKind: 'member_join',
      createdAt: t(60 * 24 * 30 - i * 600),
    });
  }
  const generalMsgs = history(general, loungeFolk, GENERAL_LINES, 260, 60 * 24 * 12, {
    mentionable: [users.vera, users.lev, users.mila],
    roleMention: mod,
  });
  generalMsgs[generalMsgs.length - 5].attachments.push({
    id: state.nextId('att'),
    file_name: 'закат.svg',
    content_type: 'image/svg+xml',
    size_bytes: 2048,
    storage_url: `${state.baseUrl}/static/photos/sunset.svg`,
    kind: 'image',
  });
  history(offtop, loungeFolk, OFFTOP_LINES, 40, 60 * 24 * 5);
  history(memes, loungeFolk, ['😂', 'Это я в понедельник', 'Ахаха, лучшее за неделю', 'Классика'], 15, 60 * 24 * 3);
  history(
    modroom,
    [users.demo, users.vera],
    ['Надо бы обновить правила', 'Согласна, займусь в выходные', 'Спам-бот забанен'],
    6,
    60 * 24 * 2,
  );
  const newsMsgs = history(
    news,
    [users.demo],
    [
      '## Зорвант 0.2\n- папки серверов\n- закреплённые сообщения\n- новый голосовой движок',
      'Плановые работы <t:1797600000:f>, сервис будет недоступен около 10 минут',
      'Мы запустили каталог серверов — загляните в «Обзор»!',
    ],
    6,
    60 * 24 * 20,
  );
  state.pins.get(news.id).unshift({ message_id: newsMsgs[0].id, pinned_at: t(60) });
  state.pins.get(general.id).unshift({ message_id: generalMsgs[10].id, pinned_at: t(120) });

  const gameFolk = [users.vera, users.demo, users.timur, users.oleg, users.arina];
  history(gamesGeneral, gameFolk, GAME_LINES, 60, 60 * 24 * 6, { mentionable: [users.timur, users.oleg] });
  history(lfg, gameFolk, GAME_LINES.slice(0, 7), 20, 60 * 24 * 2);
  history(
    booksGeneral,
    [users.mila, users.lev],
    ['Дочитал «Обломова», спорно', 'В декабре читаем Булгакова', 'Кто за Стругацких в январе?'],
    12,
    60 * 24 * 4,
  );

  // Exactly one unread mention waits for demo: Вера in #оффтоп, a few minutes ago.
  state.mentions.delete(users.demo.id);
  addMessage(state, offtop, {
    authorId: users.vera.id,
    content: `<@${users.demo.id}> глянь, пожалуйста, фото с Байкала — нужен твой совет по обработке`,
    createdAt: t(5),
  });

  // ---- friends and conversations ---------------------------------------------
  state.makeFriends(users.demo.id, users.vera.id);
  state.makeFriends(users.demo.id, users.lev.id);
  state.makeFriends(users.demo.id, users.mila.id);
  state.makeFriends(users.vera.id, users.timur.id);
  state.makeFriends(users.vera.id, users.totp.id);
  const req = { id: state.nextId('frq'), requester_id: users.timur.id, recipient_id: users.demo.id, created_at: t(90) };
  state.friendRequests.set(req.id, req);

  const dm = {
    id: state.nextId('dm'),
    kind: 'dm',
    name: null,
    member_ids: [users.demo.id, users.vera.id],
    created_at: t(3000),
    last_at: seedTime - 30 * 60_000,
    messages: [],
  };
  const dmLines = [
    [users.vera, 'Привет! Ты завтра на созвоне будешь?'],
    [users.demo, 'Привет! Да, буду, только могу опоздать минут на десять'],
    [users.vera, 'Ок, тогда начнём с новостей, а потом твоя часть'],
    [users.demo, 'Договорились 👍'],
    [users.vera, 'И не забудь про подарок Льву, у него в пятницу день рождения'],
    [users.demo, 'Точно! Спасибо, что напомнила'],
  ];
  dmLines.forEach(([u, content], i) => {
    dm.messages.push({
      id: state.nextId('dmm'),
      conversation_id: dm.id,
      author_id: u.id,
      content,
      created_at: t(300 - i * 40),
      nonce: null,
    });
  });
  state.dms.set(dm.id, dm);

  return {
    users,
    servers: { lounge, games, books },
    channels: { general, offtop, memes, modroom, news, welcome, gamesGeneral, lfg, booksGeneral },
    roles: { admin, mod, regular, organizer, player },
  };
}
