// The views of the look suites, shared by the Chromium and the shell drivers: each scene opens a view
// as a user does (clicks, a right click, Ctrl+K), measures what the sheet promises there and closes it
// again. Every step is a page expression, so both drivers evaluate the same code; the assertions
// run in the test on what the measures return.

// In-page helpers every step starts with: waits, clicks by title or text, typing React sees, a right
// click at an element's middle, and a token's resolved colour.
const HELPERS = `
  const sleep = (ms) => new Promise((r) => setTimeout(r, ms));
  const until = async (test, what, ms = 15000) => {
    const end = Date.now() + ms;
    for (;;) {
      const value = test();
      if (value) return value;
      if (Date.now() > end) throw new Error('timed out waiting for ' + what);
      await sleep(50);
    }
  };
  const $ = (selector) => document.querySelector(selector);
  const $$ = (selector) => [...document.querySelectorAll(selector)];
  const byText = (selector, text) => $$(selector).find((el) => el.textContent.trim().startsWith(text));
  const clickTitled = async (title, scope = 'body') => {
    const button = await until(() => $$(scope + ' button').find((b) => b.title === title || b.getAttribute('aria-label') === title), 'a button ' + title);
    button.click();
  };
  const clickText = async (selector, text) => (await until(() => byText(selector, text), text)).click();
  // A click at the element's middle, as a pointer gives it: menus open where they were asked for.
  const clickAt = (el) => {
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent('click', { bubbles: true, cancelable: true, clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
  };
  const type = (el, text) => {
    const proto = el instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(el, text);
    el.dispatchEvent(new Event('input', { bubbles: true }));
  };
  const rightClick = (el) => {
    const r = el.getBoundingClientRect();
    el.dispatchEvent(new MouseEvent('contextmenu', { bubbles: true, cancelable: true, button: 2,
      clientX: r.left + r.width / 2, clientY: r.top + r.height / 2 }));
  };
  const token = (name) => {
    const probe = document.createElement('i');
    probe.style.color = 'var(' + name + ')';
    document.body.append(probe);
    const colour = getComputedStyle(probe).color;
    probe.remove();
    return colour;
  };
  const box = (el) => { const r = el.getBoundingClientRect(); return { x: r.left, y: r.top, width: r.width, height: r.height, right: r.right, bottom: r.bottom }; };
  const inWindow = (el) => { const r = el.getBoundingClientRect(); return r.left >= 0 && r.top >= 0 && r.right <= innerWidth && r.bottom <= innerHeight; };
  const escape = () => document.dispatchEvent(new KeyboardEvent('keydown', { key: 'Escape', bubbles: true }));
`;

const step = (body) => `(async () => { ${HELPERS}\n${body} })()`;

/**
 * Every form control shown under `root`: text fields, text areas and selects read the form tokens
 * (`--surface-input`, `--border-input`, the 6 px radius), check boxes, radios and sliders the accent.
 * Returns the ones that do not, and how many were looked at.
 */
const formControls = (root) => `
  const wanted = { surface: token('--surface-input'), border: token('--border-input'), accent: token('--accent'), text: token('--text') };
  const wrong = [];
  let fields = 0;
  let marks = 0;
  for (const el of $$('${root} input, ${root} textarea, ${root} select')) {
    if (el.type === 'file' || el.type === 'color' || el.type === 'hidden' || !el.getClientRects().length) continue;
    const s = getComputedStyle(el);
    const name = el.tagName.toLowerCase() + '[' + (el.type || '') + '] ' + (el.getAttribute('aria-label') || el.placeholder || el.closest('label')?.textContent.trim().slice(0, 30) || '');
    if (['checkbox', 'radio', 'range'].includes(el.type)) {
      marks++;
      if (s.accentColor !== wanted.accent) wrong.push(name + ': accent ' + s.accentColor);
      continue;
    }
    fields++;
    if (s.backgroundColor !== wanted.surface) wrong.push(name + ': background ' + s.backgroundColor);
    // The field the view focused on opening has the accent border instead.
    const border = el === document.activeElement ? wanted.accent : wanted.border;
    if (s.borderTopColor !== border) wrong.push(name + ': border ' + s.borderTopColor);
    if (s.borderTopLeftRadius !== '6px') wrong.push(name + ': radius ' + s.borderTopLeftRadius);
    if (parseFloat(s.paddingLeft) < 8) wrong.push(name + ': padding ' + s.paddingLeft);
  }
  // A focused field takes the accent border.
  const first = $$('${root} input:not([type=checkbox]):not([type=radio]):not([type=range]):not([type=file]), ${root} textarea, ${root} select').find((el) => el.getClientRects().length && !el.disabled);
  let focusBorder = null;
  if (first) {
    first.focus();
    await sleep(250);
    focusBorder = getComputedStyle(first).borderTopColor === wanted.accent;
    first.blur();
    await sleep(250);
  }
  return { wrong, fields, marks, focusBorder };
`;

/** A backdrop's layer and its translucent rail colour (its ::before layer). */
const backdropOf = (selector) => `
  const el = await until(() => $('${selector}'), '${selector}');
  const layer = getComputedStyle(el, '::before');
  return { zIndex: getComputedStyle(el).zIndex, colour: layer.backgroundColor, rail: token('--rail-bg'), opacity: layer.opacity };
`;

/** The open context menu: its box, and the entries that do not keep to one line. */
const MENU = `
  const menu = await until(() => $('.context-menu'), 'the menu');
  await sleep(100);
  const items = $$('.context-menu-item');
  return {
    width: menu.getBoundingClientRect().width,
    inWindow: inWindow(menu),
    wrapped: items.filter((i) => i.getBoundingClientRect().height > 40 || i.scrollWidth > i.clientWidth + 1).map((i) => i.textContent),
    labels: items.map((i) => i.textContent),
  };
`;

const closeMenu = step(`escape(); await until(() => !$('.context-menu'), 'the menu to close');`);
const closeDialog = step(`
  const close = $$('.welcome-dialog-title button, .settings-overlay-close, .profile-dialog-close').find((b) => b.getClientRects().length);
  if (close) close.click();
  else $('.welcome-dialog-backdrop, .gallery-backdrop, .quick-switcher-backdrop')?.dispatchEvent(new MouseEvent('click', { bubbles: true }));
  await until(() => !$('.welcome-dialog-backdrop, .gallery-backdrop, .quick-switcher-backdrop, .settings-overlay-backdrop'), 'the dialog to close');
`);
const clickBackdrop = (selector) =>
  step(`
  $('${selector}').dispatchEvent(new MouseEvent('click', { bubbles: true }));
  await until(() => !$('${selector}'), '${selector} to close');
`);

const openSettings = (section, ready) =>
  step(`
  if (!$('.settings-overlay')) await clickTitled('Настройки', '.account-bar');
  await until(() => $('.settings-overlay'), 'the settings');
  await clickText('.settings-overlay-nav button', ${JSON.stringify(section)});
  await until(() => $(${JSON.stringify(ready)}), 'the section');
  await sleep(300);
`);

const headerTool = (title) => `
  const own = $$('.panel-header > button').find((b) => b.title === ${JSON.stringify(title)});
  if (own) own.click();
  else {
    clickAt(await until(() => $('.panel-header > button[title="Ещё действия"]'), 'the header menu'));
    await clickText('.context-menu-item', ${JSON.stringify(title)});
  }
`;

/**
 * The scenes, in order. `open` brings the view up, `measure` returns what the test asserts on
 * (`check` in the test file, by name), `close` takes it away. `item` names what each scene shows.
 */
export const SCENES = [
  {
    name: 'settings-account',
    open: openSettings('Аккаунт', '.settings-overlay .account-form input'),
    measure: step(formControls('.settings-overlay')),
  },
  {
    name: 'settings-profile',
    open: openSettings('Профиль', '.settings-overlay .activity-field input'),
    measure: step(formControls('.settings-overlay')),
  },
  {
    name: 'settings-voice',
    open: openSettings('Голос и видео', '.settings-overlay .voice-settings select'),
    measure: step(formControls('.settings-overlay')),
  },
  {
    name: 'settings-notifications',
    open: openSettings('Уведомления', '.settings-overlay input[type=range]'),
    measure: step(formControls('.settings-overlay')),
  },
  {
    // Every section's heading at one level and size, and the scrolled part of the overlay below
    // its close button, so that no field's end can scroll beneath the button.
    name: 'settings-frame',
    open: openSettings('Аккаунт', '.settings-overlay .account-form input'),
    measure: step(`
      const headings = [];
      for (const section of $$('.settings-overlay-nav button').map((b) => b.textContent.trim())) {
        await clickText('.settings-overlay-nav button', section);
        const heading = await until(() => $('.settings-overlay-content h1, .settings-overlay-content h2, .settings-overlay-content h3'), section);
        headings.push(section + ': ' + heading.tagName.toLowerCase() + ' ' + getComputedStyle(heading).fontSize);
      }
      await clickText('.settings-overlay-nav button', 'Аккаунт');
      await until(() => $('.settings-overlay .account-form input'), 'the account section');
      return { headings, close: box($('.settings-overlay-close')), content: box($('.settings-overlay-content')) };`),
  },
  {
    name: 'settings-support',
    open: openSettings('Поддержка', '.settings-overlay .support-card textarea'),
    measure: step(formControls('.settings-overlay')),
    close: closeDialog,
  },
  {
    name: 'dialog-channel-settings',
    open: step(`
      const row = await until(() => $$('.channel-row').find((r) => r.querySelector('.channel-select[title="общий"]')), 'the row');
      row.querySelector('button[title="Настройки канала"]').click();
      await until(() => $('.welcome-dialog textarea'), 'the dialog');
      await sleep(300);`),
    measure: step(formControls('.welcome-dialog')),
    close: closeDialog,
  },
  {
    name: 'dialog-server-profile',
    open: step(`${headerTool('Профиль сервера')}
      await until(() => $('.welcome-dialog input'), 'the dialog');
      await sleep(500);`),
    measure: step(formControls('.welcome-dialog')),
    close: closeDialog,
  },
  {
    name: 'dialog-roles',
    open: step(`${headerTool('Роли сервера')}
      await until(() => $('.role-name-input'), 'the roles');
      await sleep(300);`),
    measure: step(`
      const name = $('.role-name-input');
      const s = getComputedStyle(name);
      return { nameBackground: s.backgroundColor, transparent: 'rgba(0, 0, 0, 0)', nameWeight: s.fontWeight, addWidth: $('.roles-add').getBoundingClientRect().width };`),
    close: closeDialog,
  },
  {
    name: 'dialog-shortcuts',
    open: step(`
      window.dispatchEvent(new KeyboardEvent('keydown', { key: '/', ctrlKey: true, bubbles: true }));
      await until(() => $('.shortcuts-dialog'), 'the shortcuts');
      await sleep(200);`),
    measure: step(`return { width: $('.shortcuts-dialog').getBoundingClientRect().width };`),
    close: closeDialog,
  },
  {
    name: 'dialog-invite',
    open: step(`${headerTool('Создать приглашение')}
      await until(() => $('.invite-code-row input'), 'the invite');
      await sleep(300);`),
    measure: step(`
      const title = $('.welcome-dialog-title h2');
      const icon = $('.welcome-dialog-title > svg');
      const field = $('.invite-code-row input');
      return {
        titleLines: Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).lineHeight)),
        iconBeside: icon.getBoundingClientRect().right <= title.getBoundingClientRect().left,
        iconSize: icon.getBoundingClientRect().width,
        cut: field.scrollWidth > field.clientWidth,
        ellipsis: getComputedStyle(field).textOverflow,
        tooltip: field.title === field.value,
      };`),
    close: closeDialog,
  },
  {
    name: 'menu-message',
    open: step(`
      const row = await until(() => $$('.message-row').pop(), 'a row');
      rightClick(row.querySelector('.message-content'));`),
    measure: step(MENU),
    close: closeMenu,
  },
  {
    name: 'menu-more',
    open: step(`clickAt(await until(() => $('.chat-header button[title="Ещё"]'), 'the chat menu'));`),
    measure: step(MENU),
    close: closeMenu,
  },
  {
    name: 'menu-channel',
    open: step(`rightClick(await until(() => $('.channel-select[title="общий"]'), 'the channel'));`),
    measure: step(MENU),
    close: closeMenu,
  },
  {
    name: 'switcher',
    open: step(`
      window.dispatchEvent(new KeyboardEvent('keydown', { key: 'k', ctrlKey: true, bubbles: true }));
      const field = await until(() => $('.quick-search input'), 'the switcher');
      type(field, 'об');
      field.focus();
      await sleep(300);`),
    measure: step(`
      const field = $('.quick-search input');
      const s = getComputedStyle(field);
      const row = getComputedStyle($('.quick-search'));
      const backdrop = await (async () => { ${backdropOf('.quick-switcher-backdrop')} })();
      return { ...backdrop, focused: document.activeElement === field, fieldBorder: s.borderTopWidth, fieldOutline: s.outlineStyle,
        fieldShadow: s.boxShadow, rowBorder: row.borderTopColor, accent: token('--accent'),
        top: $('.quick-switcher').getBoundingClientRect().top, height: innerHeight };`),
    close: clickBackdrop('.quick-switcher-backdrop'),
  },
  {
    name: 'viewer',
    open: step(`
      const image = await until(() => $$('.attachment-grid .attachment-image img').pop(), 'an image');
      image.scrollIntoView({ block: 'center' });
      image.click();
      await until(() => $('.gallery-viewer img')?.complete, 'the viewer');
      await sleep(300);`),
    measure: step(`
      const backdrop = await (async () => { ${backdropOf('.gallery-backdrop')} })();
      const caption = getComputedStyle($('.gallery-viewer figcaption'));
      return { ...backdrop, captionPlate: caption.backgroundColor, captionText: caption.color, inWindow: inWindow($('.gallery-viewer')) };`),
    close: clickBackdrop('.gallery-backdrop'),
  },
  {
    name: 'long-link',
    open: step(`
      const preview = await until(() => $$('.link-preview').find((p) => p.textContent.includes('aaaaaaaaaa')), 'the long link');
      preview.scrollIntoView({ block: 'center' });
      await sleep(300);`),
    measure: step(`
      const list = $('.message-list');
      const preview = $$('.link-preview').find((p) => p.textContent.includes('aaaaaaaaaa'));
      const path = preview.children[1];
      const listBox = list.getBoundingClientRect();
      const wide = $$('.message-row').filter((row) => row.getBoundingClientRect().right > listBox.right + 1 || row.scrollWidth > row.clientWidth + 1);
      return { listScrolls: list.scrollWidth > list.clientWidth + 1, wideRows: wide.length,
        previewInside: preview.getBoundingClientRect().right <= listBox.right, pathCut: path.scrollWidth > path.clientWidth,
        pathEllipsis: getComputedStyle(path).textOverflow };`),
  },
];

/** The deep-link question (only where an invite reached the page): its title row and its icon. */
export const CONFIRM_DIALOG = step(`
  const dialog = await until(() => $$('.welcome-dialog').find((d) => d.getAttribute('aria-label') === 'Приглашение на сервер'), 'the question');
  await sleep(300);
  const title = dialog.querySelector('.welcome-dialog-title h2');
  const icon = dialog.querySelector('.welcome-dialog-title > svg');
  return {
    titleLines: Math.round(title.getBoundingClientRect().height / parseFloat(getComputedStyle(title).lineHeight)),
    iconSize: icon ? icon.getBoundingClientRect().width : 0,
    iconBeside: !!icon && icon.getBoundingClientRect().right <= title.getBoundingClientRect().left,
    close: !!dialog.querySelector('.welcome-dialog-title button[title="Закрыть"]'),
  };`);

export const ANSWER_NO = step(`
  await clickText('.welcome-dialog button', 'Отмена');
  await until(() => !$('.welcome-dialog'), 'the question to close');`);

/** Sets the theme the way the document shows it, and gives the page a moment to repaint. */
export const setTheme = (theme) =>
  step(`document.documentElement.setAttribute('data-theme', '${theme}'); await sleep(250); return true;`);

/** The messages the scenes need, posted in the lounge's general channel as demo. */
export async function postSceneMessages(service) {
  const { channels } = service.seeded;
  const sunset = `${service.url}/static/photos/sunset.svg`;
  await service.admin('post-message', {
    email: 'demo@zorvant.test',
    channel_id: channels.general.id,
    content: 'Закат, который лежит под просмотрщиком: подпись должна читаться поверх этого текста.',
    attachments: [
      {
        file_name: 'закат-над-невой.svg',
        content_type: 'image/svg+xml',
        size_bytes: 2048,
        storage_url: sunset,
        kind: 'image',
      },
    ],
  });
  // Nothing of these may make the list scroll sideways: a word, inline code and a link of great length.
  await service.admin('post-message', {
    email: 'demo@zorvant.test',
    channel_id: channels.general.id,
    content: `Слово ${'о'.repeat(600)} и код \`${'x'.repeat(400)}\``,
  });
  await service.admin('post-message', {
    email: 'demo@zorvant.test',
    channel_id: channels.general.id,
    content: `Длинная ссылка: https://example.com/${'a'.repeat(1500)}`,
  });
}

/** The assertions of each scene on what its `measure` returned. */
export function checkScene(assert, name, m) {
  if ('wrong' in m) {
    assert.deepEqual(m.wrong, [], `${name}: controls off the form tokens`);
    assert.ok(m.fields + m.marks > 0, `${name}: no control was looked at`);
    if (m.fields > 0) assert.equal(m.focusBorder, true, `${name}: a focused field takes the accent border`);
    return;
  }
  switch (name) {
    case 'dialog-roles':
      assert.equal(m.nameBackground, m.transparent, 'a role name reads as a label until it is edited');
      assert.equal(m.nameWeight, '700');
      assert.equal(m.addWidth, 30);
      break;
    case 'dialog-shortcuts':
      assert.equal(m.width, 460);
      break;
    case 'dialog-invite':
      assert.equal(m.titleLines, 1, 'the title is one line');
      assert.equal(m.iconSize, 24);
      assert.ok(m.iconBeside, 'the icon stands before the title');
      assert.equal(m.ellipsis, 'ellipsis');
      assert.ok(m.tooltip, 'the whole link is the tooltip');
      break;
    case 'menu-message':
    case 'menu-more':
    case 'menu-channel':
      assert.ok(m.width >= 200, `${name}: ${m.width} px wide`);
      assert.ok(m.inWindow, `${name} lies inside the window`);
      assert.deepEqual(m.wrapped, [], `${name}: entries that wrap`);
      break;
    case 'switcher':
      assert.equal(m.zIndex, '35');
      assert.equal(m.colour, m.rail);
      assert.equal(m.opacity, '0.46');
      assert.ok(m.focused, 'the field has the focus');
      assert.equal(m.fieldBorder, '0px', 'the field draws no box of its own');
      assert.equal(m.fieldOutline, 'none');
      assert.equal(m.fieldShadow, 'none');
      assert.equal(m.rowBorder, m.accent, 'the row takes the accent border');
      assert.ok(Math.abs(m.top - m.height * 0.09) <= 2, `9 % from the top: ${m.top}`);
      break;
    case 'viewer':
      assert.equal(m.zIndex, '50');
      assert.equal(m.colour, m.rail);
      assert.equal(m.opacity, '0.78');
      assert.equal(m.captionPlate, 'rgba(0, 0, 0, 0.62)');
      assert.equal(m.captionText, 'rgb(255, 255, 255)');
      assert.ok(m.inWindow);
      break;
    case 'settings-frame': {
      const { close, content } = m;
      const apart = close.bottom <= content.y || close.x >= content.right || close.right <= content.x;
      assert.ok(m.headings.length >= 6, `${m.headings.length} sections`);
      assert.deepEqual(
        [
          ...m.headings.filter((h) => !h.endsWith(': h2 24px')),
          ...(apart ? [] : [`the close button ${JSON.stringify(close)} over ${JSON.stringify(content)}`]),
        ],
        [],
        'every section opens with an h2 of 24 px; nothing scrolls under the close button',
      );
      break;
    }
    case 'long-link':
      assert.equal(m.listScrolls, false, 'the list does not scroll sideways');
      assert.equal(m.wideRows, 0, 'no row is wider than the list');
      assert.ok(m.previewInside, 'the card keeps inside the list');
      assert.ok(m.pathCut, 'the address is cut');
      assert.equal(m.pathEllipsis, 'ellipsis');
      break;
    default:
      throw new Error(`no check for ${name}`);
  }
}
