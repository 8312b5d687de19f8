/**
 * The page's side of the shell, as the root view runs it: the shell's events, deep-link invites, the
 * version, showing the window once ready, the update probes and what's new, and their dialogs.
 */
import { useEffect } from 'react';
import { CircleArrowDown } from 'lucide-react';
import { isShell } from '../framework/global';
import { useAppStore } from '../core/store';
import { applyTheme } from '../core/store';
import {
  loadClientVersion,
  shareWindowBackground,
  showMainWindowWhenReady,
  startShellEvents,
  windowShown,
} from './shellEvents';
import { useShellStore } from './shellSideState';
import { lazyAction, lazyView } from '../core/ui/lazyView';
import { closeOverlay, useOverlay } from '../core/overlays';
import { IconButton } from '../core/ui/IconButton';

// The card and the two questions are drawn seldom: chunks of their own.
const WhatsNew = lazyView(() => import('./WhatsNew').then((m) => m.WhatsNew));
const ConfirmDialog = lazyView(() => import('./ConfirmDialog').then((m) => m.ConfirmDialog));

// The updater's code and the deep-link invites are not needed for the first view: each comes
// after it, as a chunk of its own.
const updates = () => import('./updates');
const deepLinks = () => import('./deepLinks');
const installUpdate = lazyAction(() => updates().then((m) => m.installUpdate));
const answerInstallDuringCall = lazyAction<[boolean]>(() => updates().then((m) => m.answerInstallDuringCall));
const answerInvite = lazyAction<[boolean]>(() => deepLinks().then((m) => m.answerInvite));

const updaterMissing = (error: unknown) => console.error('[updater] the updater did not load:', error);

/** An effect whose start is in a chunk; its stop runs once both have happened. */
function chunkEffect<M>(
  load: () => Promise<M>,
  start: (m: M) => () => void,
  failed?: (e: unknown) => void,
): () => void {
  let stop: (() => void) | null = null;
  let gone = false;
  void load().then(
    (m) => {
      if (!gone) stop = start(m);
    },
    (error) => failed?.(error),
  );
  return () => {
    gone = true;
    stop?.();
  };
}

export function useShellSide(): void {
  const hasToken = useAppStore((s) => Boolean(s.session?.accessToken));
  const clientVersion = useShellStore((s) => s.clientVersion);
  const themeMode = useAppStore((s) => s.themeMode);

  useEffect(() => startShellEvents(), []);
  useEffect(() => loadClientVersion(), []);
  useEffect(() => chunkEffect(updates, (m) => m.startUpdateProbes(), updaterMissing), []);
  useEffect(() => chunkEffect(updates, (m) => m.checkWhatsNew(clientVersion), updaterMissing), [clientVersion]);
  // Tied to a token being there, not to its value: a refresh neither ends the listening nor reads the links again.
  useEffect(
    () => (hasToken && isShell() ? chunkEffect(deepLinks, (m) => m.listenForDeepLinks()) : undefined),
    [hasToken],
  );
  useEffect(() => showMainWindowWhenReady(windowShown), []);
  useEffect(() => {
    // The root view applies the theme in an effect of its own; the colour is read once it is there.
    if (document.documentElement.getAttribute('data-theme') !== themeMode) applyTheme(themeMode);
    shareWindowBackground();
  }, [themeMode]);
}

/** The in-app what's-new card and the two questions, drawn over whichever screen shows. */
export function ShellOverlays() {
  const card = useOverlay('whatsNew');
  const invite = useOverlay('inviteQuestion');
  const pendingInstall = useOverlay('installQuestion') !== undefined;
  return (
    <>
      {card && <WhatsNew version={card.version} notes={card.notes} onClose={() => closeOverlay('whatsNew')} />}
      {invite !== undefined && (
        <ConfirmDialog
          icon="invite"
          title="Приглашение на сервер"
          text={`Открыть приглашение «${invite}» и присоединиться к серверу?`}
          confirm="Присоединиться"
          onAnswer={answerInvite}
        />
      )}
      {pendingInstall && (
        <ConfirmDialog
          icon="update"
          title="Установить обновление?"
          text="Идёт звонок. Установка перезапустит Зорвант, и звонок прервётся."
          confirm="Установить и перезапустить"
          onAnswer={(yes) => void answerInstallDuringCall(yes)}
        />
      )}
    </>
  );
}

/** The rail's pill while a newer version is known; a click installs it. */
export function UpdatePill() {
  const version = useShellStore((s) => s.availableUpdateVersion);
  const busy = useShellStore((s) => s.updaterBusy);
  if (version === null) return null;
  return (
    <IconButton
      className="server-pill update-pill"
      label={`Доступно обновление ${version} — нажмите, чтобы установить`}
      disabled={busy}
      onClick={() => void installUpdate()}
    >
      <CircleArrowDown size={20} />
    </IconButton>
  );
}
