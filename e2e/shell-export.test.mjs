// The channel export inside the real shell: the Markdown file lands in the user's download folder
// under its own name, next to an older export of the same day that it leaves as it was.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, mkdtempSync, readFileSync, readdirSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { signInShellPage, startShell } from '../tools/harness/shell.mjs';
import { startTestService } from '../tools/harness/service.mjs';
import { poll } from '../tools/harness/wait.mjs';

let service;
let shell;
let page;
let home;
let tokens;

before(async () => {
  home = mkdtempSync(join(tmpdir(), 'zorvant-home-'));
  service = await startTestService();
  shell = await startShell({ env: { HOME: home, XDG_CONFIG_HOME: join(home, '.config') } });
  page = await shell.page('app://localhost/');
  tokens = await signInShellPage(page, service, { email: 'demo@zorvant.test', password: 'demo-password' });
});

after(async () => {
  page?.close();
  await shell?.stop();
  await service?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

/** The file's text as the export writes it for these messages, with the head's time given. */
function expectedExport(name, exportedAt, newestFirst, me) {
  const blocks = [...newestFirst]
    .reverse()
    .map(
      (m) =>
        `## ${m.author_id === me.id ? me.username : m.author_id} - ${new Date(m.created_at).toISOString()}\n\n${m.content}\n`,
    );
  return `# ${name}\n\nExported from Zorvant on ${exportedAt}\n\n${blocks.join('\n')}`;
}

test('exporting a channel writes the exact Markdown into the download folder and overwrites nothing', async () => {
  await page.waitFor(`!!document.querySelector('.server-rail [title="Зорвант Лаунж"]')`, { timeout: 30000 });
  await page.evaluate(`document.querySelector('.server-rail [title="Зорвант Лаунж"]').click(), 1`);
  await page.waitFor(`document.querySelector('.composer input[type=text]')?.placeholder === 'Сообщение в #общий'`, {
    timeout: 30000,
  });
  await page.waitFor(`document.querySelectorAll('.message-row').length > 3`, { timeout: 30000 });
  const downloads = join(home, 'Downloads');
  mkdirSync(downloads, { recursive: true });
  const day = new Date().toISOString().slice(0, 10);
  const name = `zorvant-общий-${day}.md`;
  writeFileSync(join(downloads, name), 'более ранний экспорт\n');

  await page.evaluate(`document.querySelector('.chat-header [title="Ещё"]').click(), 1`);
  const items = await page.waitFor(
    `document.querySelector('.context-menu') && [...document.querySelectorAll('.context-menu [role=menuitem]')].map((b) => b.textContent)`,
  );
  assert.ok(items.includes('Экспорт канала'), items.join(' | '));
  await page.evaluate(
    `[...document.querySelectorAll('.context-menu [role=menuitem]')].find((b) => b.textContent === 'Экспорт канала').click(), 1`,
  );
  const fresh = join(downloads, `zorvant-общий-${day} (1).md`);
  await poll(() => existsSync(fresh), { timeout: 30000, interval: 200, what: fresh });
  assert.ok(existsSync(fresh), `files: ${readdirSync(downloads).join(', ')}`);
  // A finished download is renamed into place, so the name appears with the whole text.
  const text = readFileSync(fresh, 'utf8');
  assert.equal(readFileSync(join(downloads, name), 'utf8'), 'более ранний экспорт\n');
  assert.deepEqual(readdirSync(downloads).sort(), [name, `zorvant-общий-${day} (1).md`].sort());

  const exportedAt = /^Exported from Zorvant on (\S+)$/m.exec(text)?.[1];
  assert.match(exportedAt ?? '', /^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z$/);
  const listed = await service.api('GET', `/channels/${service.seeded.channels.general.id}/messages`, {
    token: tokens.access_token,
  });
  const me = (await service.api('GET', '/users/@me', { token: tokens.access_token })).json;
  assert.equal(text, expectedExport('общий', exportedAt, listed.json, me));
});
