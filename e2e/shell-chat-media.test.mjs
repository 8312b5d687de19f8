// Attachments and the pickers' chunk inside the real shell: files reach <input type=file> over
// DevTools (the shell's chooser is a Qt dialog), upload from the app origin and show in the grid;
// the emoji table loads on demand from the embedded assets.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { signInShellPage, startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { pdf, picture } from './lib/chat.mjs';

let service;
let shell;
let page;
let work;
const pageErrors = [];

before(async () => {
  work = mkdtempSync(join(tmpdir(), 'zorvant-shell-files-'));
  service = await startTestService();
  shell = await startShell();
  page = await shell.page('app://localhost/');
  page.on('Runtime.exceptionThrown', ({ exceptionDetails }) =>
    pageErrors.push(exceptionDetails.exception?.description ?? exceptionDetails.text),
  );
  await page.send('Runtime.enable');
  await signInShellPage(page, service, { email: 'demo@zorvant.test', password: 'demo-password' });
});

after(async () => {
  page?.close();
  await shell?.stop();
  await service?.close();
  if (work) rmSync(work, { recursive: true, force: true });
});

/** Where the list stands and what it shows, for a failure's message. */
const CHAT_STATE = `JSON.stringify((() => {
  const list = document.querySelector('.message-list');
  return {
    list: list && { top: list.scrollTop, height: list.scrollHeight, client: list.clientHeight },
    rows: [...document.querySelectorAll('.message-list .message-row')].slice(-2).map((r) => r.textContent.slice(0, 60)),
    images: [...document.querySelectorAll('.attachment-grid img')].slice(-3).map((i) => ({
      alt: i.alt, src: i.src.slice(0, 60), complete: i.complete, width: i.naturalWidth,
      top: Math.round(i.getBoundingClientRect().top - (list?.getBoundingClientRect().top ?? 0)),
    })),
    files: [...document.querySelectorAll('a.attachment-file')].map((a) => a.textContent.slice(0, 40)),
    chips: document.querySelectorAll('.attachment-chip').length,
    notice: document.querySelector('.chat-panel .notice')?.textContent ?? null,
  };
})())`;

/** Gives the files to the composer's hidden chooser, as a user's choice in the dialog would. */
async function chooseFiles(paths) {
  await page.send('DOM.enable');
  const { root } = await page.send('DOM.getDocument', { depth: 0 });
  const { nodeId } = await page.send('DOM.querySelector', {
    nodeId: root.nodeId,
    selector: '.composer input[type=file]',
  });
  assert.ok(nodeId, 'the chooser is in the page');
  await page.send('DOM.setFileInputFiles', { nodeId, files: paths });
}

test('a picture and a PDF chosen in the shell upload, send and show in the grid', async () => {
  // A fresh start opens the home zone; the server remembers its channel.
  await page.waitFor(`!!document.querySelector('.server-rail [title="Зорвант Лаунж"]')`, { timeout: 30000 });
  await page.evaluate(`document.querySelector('.server-rail [title="Зорвант Лаунж"]').click(), 1`);
  await page.waitFor(`document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #общий'`, {
    timeout: 30000,
  });
  const image = join(work, 'снимок.png');
  const doc = join(work, 'памятка.pdf');
  writeFileSync(image, picture(200, 120, [60, 140, 220]));
  writeFileSync(doc, pdf('памятка'));
  await chooseFiles([image, doc]);
  await page.waitFor(
    `document.querySelectorAll('.attachment-chip').length === 2 &&
     !document.querySelector('.attachment-chip.is-uploading, .attachment-chip.is-failed')`,
  );
  await page.waitFor(`document.querySelector('.composer button[type=submit]')?.disabled === false`);
  await page.evaluate(`document.querySelector('.composer button[type=submit]').click(), 1`);
  const shown = await page
    .waitFor(
      `(() => {
    const img = [...document.querySelectorAll('.attachment-grid img')].find((i) => i.alt === 'снимок.png');
    const link = [...document.querySelectorAll('a.attachment-file')].find((a) => a.textContent.startsWith('памятка.pdf'));
    return img && img.complete && img.naturalWidth === 200 && link &&
      { src: img.src, href: link.href, target: link.target, tray: document.querySelectorAll('.attachment-chip').length };
  })()`,
    )
    .catch(async (error) => {
      throw new Error(`${error.message}\nthe chat then: ${await page.evaluate(CHAT_STATE).catch(String)}`);
    });
  assert.match(shown.src, /^http:\/\/127\.0\.0\.1:\d+\/media\/[\w-]+\/file\.png$/);
  assert.match(shown.href, /\/media\/[\w-]+\/file\.pdf$/);
  assert.equal(shown.target, '_blank');
  assert.equal(shown.tray, 0);
});

test('the emoji picker’s chunk loads from the embedded assets when it first opens', async () => {
  const before = await page.evaluate(
    `performance.getEntriesByType('resource').filter((e) => /\\/assets\\/pickers-/.test(e.name)).length`,
  );
  assert.equal(before, 0);
  await page.evaluate(`document.querySelector('.composer button[title="Эмодзи"]').click(), 1`);
  const buttons = await page.waitFor(
    `document.querySelectorAll('.emoji-popover .emoji-picker-grid button').length >= 200 &&
     document.querySelectorAll('.emoji-popover .emoji-picker-grid button').length`,
  );
  assert.ok(buttons >= 200, String(buttons));
  assert.deepEqual(pageErrors, []);
});
