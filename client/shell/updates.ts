/** Updates and what's new: the background probe, the install on the user's click and the release notes. */
import { NO_CONNECTION } from '../core/api';
import { setNotice } from '../core/notices';
import { isShell } from '../framework/global';
import { readStorage, writeStorage } from '../core/storage';
import { useShellStore } from './shellSideState';
import { inVoiceCall } from '../voice/voiceSession';
import { closeOverlay, openOverlay } from '../core/overlays';

export const WHATS_NEW_SEEN_KEY = 'zorvant_whats_new_seen';
export const WHATS_NEW_DELAY_MS = 1500;
export const FIRST_PROBE_MS = 2200;
export const PROBE_PERIOD_MS = 180_000;
export const RESTART_DELAY_MS = 1800;
export const NOT_INSTALLED = 'Проверка обновлений доступна только в установленном клиенте';
const MANIFEST_URL = __ZORVANT_UPDATE_URL__;

/** The manual download page: the site's host and /download.html, without a scheme. */
export function downloadPage(siteUrl: string = __ZORVANT_SITE_URL__): string {
  try {
    return `${new URL(siteUrl).host}/download.html`;
  } catch {
    return `${siteUrl}/download.html`;
  }
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

interface ManifestFields {
  version: string | null;
  notes: string;
}

async function fetchManifest(): Promise<ManifestFields> {
  // The update host's manifest, not the REST API: a plain uncached GET without a token.
  // eslint-disable-next-line no-restricted-globals
  const response = await fetch(MANIFEST_URL, { cache: 'no-store' }).catch(() => {
    throw new Error(NO_CONNECTION);
  });
  if (!response.ok) throw new Error(`манифест недоступен: ${response.status}`);
  const body: unknown = await response.json();
  const fields = body && typeof body === 'object' ? (body as Record<string, unknown>) : {};
  return {
    version: typeof fields.version === 'string' && fields.version !== '' ? fields.version : null,
    notes: typeof fields.notes === 'string' ? fields.notes : '',
  };
}

/**
 * Shows what's new: in the "whatsnew" window inside the shell, or as the in-app card in a browser and
 * when the window cannot be made (one is open already). Throws only when the window call cannot load.
 */
export async function showWhatsNew(version: string, notes: string): Promise<void> {
  const showCard = () => openOverlay('whatsNew', { version, notes });
  if (!isShell()) return showCard();
  const { createWebviewWindow } = await import('../framework/webviewWindow');
  const theme = document.documentElement.getAttribute('data-theme') || 'dark';
  const query = new URLSearchParams({ version, notes, theme }).toString();
  // The card fills its window on the panel colour: the window starts on that colour of the same theme.
  const panel = getComputedStyle(document.documentElement).getPropertyValue('--panel-bg').trim();
  try {
    await createWebviewWindow('whatsnew', {
      url: `whatsnew.html?${query}`,
      title: 'Что нового · Зорвант',
      width: 520,
      height: 620,
      resizable: false,
      center: true,
      alwaysOnTop: true,
      ...(/^#[0-9a-f]{6}$/i.test(panel) ? { backgroundColor: panel } : {}),
    });
  } catch {
    showCard();
  }
}

/** The start-up check: once per version, 1.5 s after the version is known. Returns the cancel. */
export function checkWhatsNew(clientVersion: string): () => void {
  if (clientVersion === '' || readStorage(WHATS_NEW_SEEN_KEY) === clientVersion) return () => {};
  const timer = setTimeout(() => {
    void (async () => {
      let notes = '';
      try {
        const manifest = await fetchManifest();
        // Notes of another version (a newer one already out) are not this version's news.
        if (manifest.version === null || manifest.version === clientVersion) notes = manifest.notes;
      } catch {
        notes = '';
      }
      await showWhatsNew(clientVersion, notes === '' ? `Клиент обновлён до версии ${clientVersion}.` : notes);
      writeStorage(WHATS_NEW_SEEN_KEY, clientVersion);
    })().catch(() => {
      /* the window call did not load: the next start tries again */
    });
  }, WHATS_NEW_DELAY_MS);
  return () => clearTimeout(timer);
}

/** The account menu's "Что нового": the manifest's notes, labelled with the version they belong to. */
export async function openReleaseNotes(): Promise<void> {
  try {
    const manifest = await fetchManifest();
    await showWhatsNew(manifest.version ?? useShellStore.getState().clientVersion, manifest.notes);
  } catch (error) {
    setNotice(messageOf(error) || 'Не удалось получить список изменений');
  }
}

/** Records whether a newer version exists; never downloads. */
export async function probeForUpdate(): Promise<void> {
  try {
    const { check } = await import('../framework/updater');
    const update = await check();
    useShellStore.setState({ availableUpdateVersion: update?.version ?? null });
    if (update) console.log(`[updater] доступно обновление ${update.version} — ждём клика`);
  } catch (error) {
    console.error('[updater] probe failed:', error);
  }
}

/** The probes of the root view inside the shell: after 2.2 s, then every 3 minutes. Returns the stop. */
export function startUpdateProbes(): () => void {
  if (!isShell()) return () => {};
  const probe = () => {
    if (!useShellStore.getState().updaterBusy) void probeForUpdate();
  };
  const first = setTimeout(probe, FIRST_PROBE_MS);
  const every = setInterval(probe, PROBE_PERIOD_MS);
  return () => {
    clearTimeout(first);
    clearInterval(every);
  };
}

async function runInstall(): Promise<void> {
  useShellStore.setState({ updaterBusy: true });
  setNotice(null);
  try {
    console.log('[updater] checking for updates...');
    const { check } = await import('../framework/updater');
    const update = await check();
    if (!update) {
      console.log('[updater] no update available');
      setNotice('У вас установлена последняя версия Зорванта');
      return;
    }
    console.log(`[updater] update found: ${update.version}, downloading...`);
    setNotice(`Найдена версия ${update.version}. Загружаю обновление...`);
    await update.downloadAndInstall();
    console.log('[updater] update installed successfully');
    setNotice(`Обновление ${update.version} установлено. Перезапускаю Зорвант…`);
    await sleep(RESTART_DELAY_MS);
    const { relaunch } = await import('../framework/process');
    await relaunch();
  } catch (error) {
    console.error('[updater] check/install failed:', error);
    const text = messageOf(error) || String(error);
    setNotice(`Не удалось обновиться автоматически (${text}). Скачайте новую версию вручную: ${downloadPage()}`);
  } finally {
    useShellStore.setState({ updaterBusy: false });
  }
}

/**
 * The pill's and the settings button's action: check, download, install and restart. During a call
 * it first asks, since the restart ends the call.
 */
export async function installUpdate(): Promise<void> {
  if (!isShell()) return setNotice(NOT_INSTALLED);
  if (inVoiceCall()) return openOverlay('installQuestion');
  await runInstall();
}

/** The answer to the question asked during a call. */
export async function answerInstallDuringCall(install: boolean): Promise<void> {
  closeOverlay('installQuestion');
  if (install) await runInstall();
}
