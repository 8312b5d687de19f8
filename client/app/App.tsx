/** Root view: the page's start-up work and the gate that picks the screen. */
import { useEffect } from 'react';
import { BrandLockup } from '../core/ui/BrandLockup';
import { ErrorBoundary } from '../core/ui/ErrorBoundary';
import { lazyAction, lazyView, lazyWhileOpen } from '../core/ui/lazyView';
import { runClientBootstrap } from '../core/bootstrap';
import { setNotice, useNoticeStore } from '../core/notices';
import { loadSession, loadSessionOnce, signOut, startSessionUpkeep, useLoadStore } from '../core/session/session';
import { applyTheme, useAppStore } from '../core/store';
import { useActiveServerLoad } from '../servers/activeServer';
import { useServerEmojiLoad } from '../servers/profile/serverEmoji';
import { enterHomeFromOnboarding, showsOnboarding, useOnboardingStore } from '../servers/onboarding/onboarding';
import { openServerProfile, serverDialogKinds } from '../servers/rail/serverDialogsState';
import { createInviteLink, createServerFromTemplate, joinByInvite, openServer } from '../servers/rail/serverList';
import { useChannelMessagesLoad } from '../messages/list/channelMessages';
import { LazyAnnouncementDialog, AnnouncementStrip } from '../home/announcements/Announcements';
import { homeOverlays } from '../home/zone/homeOverlays';
import { MainLayout } from '../messages/layout/MainLayout';
import { HomeZonePlaceholder, OverlayPlaceholder } from '../messages/layout/layoutSlots';
import { registerGlobalKeys } from '../messages/layout/globalKeys';
import { storeChatZoomAtStart } from '../messages/chat/chatTools';
import { startRealtime } from '../core/realtime/realtime';
import { startPresence } from '../core/presence/presence';
import { ensureNotificationPermission, startNotificationRules } from '../core/notifications';
import { ShellOverlays, UpdatePill, useShellSide } from '../shell/ShellSide';
import { AccountBar } from '../home/account/AccountBar';
import { startDocumentPreferences } from '../home/settings/preferences';
import { startVoiceSession } from '../voice/voiceSession';
import { layoutVoiceViews } from '../voice/voiceViews';
import { sessionToken } from '../core/sessionRequest';
import { declareSessionData } from '../core/declareStore';

const openUserProfile = lazyAction<[string]>(() => import('../home/profile/profile').then((m) => m.openUserProfile));

// Moderation's store and actions come with its dialogs, the first time one of them opens.
const moderation = () => import('../servers/members/moderation');
const openBans = lazyAction(() => moderation().then((m) => m.openBans));
const openAuditLog = lazyAction(() => moderation().then((m) => m.openAuditLog));

const serverActions = {
  onCreateInvite: () => void createInviteLink(),
  onOpenServerProfile: openServerProfile,
  onOpenBans: () => void openBans(),
  onOpenAuditLog: () => void openAuditLog(),
  onOpenUserProfile: (userId: string) => void openUserProfile(userId),
};

const openProfile = (userId: string) => void openUserProfile(userId);

// What the open channel and the home zone catch up on after the feed came back comes as chunks of
// their own, the first time the feed reopens. They import the stores they merge into, so the stores'
// own declarations cannot load them without a circle: the composition root declares them.
const catchUps = [
  () => import('../messages/list/catchUp').then((m) => (token: string) => m.reloadOpenChannel(token)),
  () => import('../home/zone/catchUp').then((m) => (token: string) => m.catchUp(token)),
];
for (const load of catchUps)
  declareSessionData('catch-up after a reconnect', {
    signOut: 'kept',
    reconnect: (token) =>
      void load().then(
        (run) => run(token),
        () => undefined,
      ),
  });

// The member list comes as a chunk of its own, fetched beside the session's load: the first paint
// does not wait for it, and the rows fill in once it is in.
const MemberListConnected = lazyView(() => import('../servers/members/MemberList').then((m) => m.MemberListConnected));
if (useAppStore.getState().session) void MemberListConnected.preload();
const memberList = <MemberListConnected onOpenProfile={openProfile} onOpenTaggedServer={openServer} />;

// The screens and overlays that a signed-in start with a channel open does not draw come as chunks of their own.
const blankScreen = <main className="welcome-screen" />;
const AuthScreen = lazyView(() => import('../core/session/AuthScreen').then((m) => m.AuthScreen), blankScreen);
/**
 * Settles once the first screen can be drawn whole: without a stored session the sign-in screen's chunk
 * and the later style sheet have arrived (fetched as the page starts), so that the window, asked for
 * after the first render, never shows the stand-in first. A failed fetch settles it too.
 */
export const firstScreenLoaded: Promise<void> = useAppStore.getState().session
  ? Promise.resolve()
  : AuthScreen.preload();
const OnboardingScreen = lazyView(
  () => import('../servers/onboarding/OnboardingScreen').then((m) => m.OnboardingScreen),
  blankScreen,
);
const SettingsOverlayConnected = lazyView(
  () => import('../home/settings/SettingsOverlay').then((m) => m.SettingsOverlayConnected),
  <OverlayPlaceholder zone="settings" />,
);
const VoiceSettingsCard = lazyView(() => import('../voice/VoiceSettings').then((m) => m.VoiceSettingsCard));

// A signed-in start opens the home zone: its chunk is fetched beside the session's load.
const HomeZone = lazyView(() => import('../home/zone/HomeZone').then((m) => m.HomeZone), <HomeZonePlaceholder />);
if (useAppStore.getState().session) void HomeZone.preload();

const UserProfileDialog = lazyWhileOpen(['userProfile'], () =>
  import('../home/profile/UserProfileDialog').then((m) => m.UserProfileDialog),
);
const ProfileEditorConnected = lazyWhileOpen(['profileEditor'], () =>
  import('../home/profile/ProfileEditor').then((m) => m.ProfileEditorConnected),
);
const ServerDialogs = lazyWhileOpen(serverDialogKinds, () =>
  import('../servers/rail/ServerDialogs').then((m) => m.ServerDialogs),
);
const ModerationDialogs = lazyWhileOpen(['bans', 'auditLog'], () =>
  import('../servers/members/ModerationDialogs').then((m) => m.ModerationDialogs),
);

const accountOverlays = {
  ...homeOverlays,
  settings: <SettingsOverlayConnected voiceSettings={<VoiceSettingsCard />} />,
};

/**
 * The friends and conversations load with each new token; their code is a chunk of its own (the
 * home zone's, which a signed-in start fetches beside the session's load).
 */
function useFriendsLoad(): void {
  const token = useAppStore((s) => s.session?.accessToken ?? '');
  useEffect(() => {
    if (token) void import('../home/friends/friends').then((m) => m.loadFriendsAndDms(token)).catch(() => undefined);
  }, [token]);
}

/** A signed-in user's stored support ticket is loaded once the user is known; the support code is a chunk of its own. */
function useStoredSupportTicket(): void {
  const userId = useAppStore((s) => s.user?.id ?? null);
  useEffect(() => {
    if (userId) void import('../home/support/support').then((m) => m.loadStoredTicket(userId)).catch(() => undefined);
  }, [userId]);
}

export function LoadingPanel() {
  const loadError = useLoadStore((s) => s.loadError);
  const retry = () => {
    const token = sessionToken();
    if (token) void loadSession(token);
  };
  return (
    <main className="welcome-screen">
      <section className="welcome-panel is-loading">
        <BrandLockup />
        <div className="welcome-spinner" aria-hidden="true" />
        <p>{loadError ?? 'Загружаем ваш Зорвант...'}</p>
        {loadError !== null && (
          <div className="welcome-panel-actions">
            <button type="button" className="ghost-button" onClick={retry}>
              Повторить
            </button>
            <button type="button" className="ghost-button" onClick={() => void signOut()}>
              Выйти
            </button>
          </div>
        )}
      </section>
    </main>
  );
}

export function App() {
  useShellSide();
  useEffect(() => registerGlobalKeys(), []);
  useEffect(() => startDocumentPreferences(), []);
  useEffect(() => storeChatZoomAtStart(), []);
  return (
    <>
      <ErrorBoundary name="screen">
        <Screen />
      </ErrorBoundary>
      <ErrorBoundary name="shell questions">
        <ShellOverlays />
      </ErrorBoundary>
      <ErrorBoundary name="announcement">
        <LazyAnnouncementDialog />
      </ErrorBoundary>
    </>
  );
}

function Screen() {
  const session = useAppStore((s) => s.session);
  const user = useAppStore((s) => s.user);
  const servers = useAppStore((s) => s.servers);
  const activeZone = useAppStore((s) => s.activeZone);
  const themeMode = useAppStore((s) => s.themeMode);
  const setThemeMode = useAppStore((s) => s.setThemeMode);
  const notice = useNoticeStore((s) => s.notice);
  const onboardingSkipped = useOnboardingStore((s) => s.skipped);
  const accessToken = session?.accessToken ?? '';

  useEffect(() => applyTheme(themeMode), [themeMode]);
  useEffect(() => startSessionUpkeep(), []);
  useEffect(() => void runClientBootstrap(), []);
  useEffect(() => {
    if (accessToken) loadSessionOnce(accessToken);
    else useLoadStore.setState({ loading: false });
  }, [accessToken]);
  useFriendsLoad();
  useStoredSupportTicket();
  useActiveServerLoad();
  useChannelMessagesLoad();
  useServerEmojiLoad();
  useEffect(() => startRealtime(), []);
  useEffect(() => startPresence(), []);
  useEffect(() => startNotificationRules(), []);
  useEffect(() => startVoiceSession(), []);
  useEffect(() => {
    if (accessToken) void ensureNotificationPermission();
  }, [accessToken]);

  if (!session) {
    return <AuthScreen notice={notice} setNotice={setNotice} themeMode={themeMode} setThemeMode={setThemeMode} />;
  }
  // Only a missing user shows the loading panel: a reload after a token refresh keeps the main view.
  if (!user) return <LoadingPanel />;

  if (showsOnboarding({ user, servers, activeZone }, onboardingSkipped)) {
    return (
      <OnboardingScreen
        label={`${user.username}#${user.discriminator}`}
        themeMode={themeMode}
        setThemeMode={setThemeMode}
        notice={notice}
        onCreate={createServerFromTemplate}
        onJoin={joinByInvite}
        onEnterHome={enterHomeFromOnboarding}
        onSignOut={() => void signOut()}
      />
    );
  }
  return (
    <>
      <MainLayout
        slots={{
          home: <HomeZone onOpenProfile={openProfile} />,
          chatTop: <AnnouncementStrip />,
          overlays: accountOverlays,
          channelActions: serverActions,
          updatePill: <UpdatePill />,
          channelPanelFoot: <AccountBar />,
          memberList,
          onOpenProfile: openProfile,
          voice: layoutVoiceViews,
        }}
      />
      <ServerDialogs />
      <ProfileEditorConnected />
      <ModerationDialogs />
      <UserProfileDialog />
    </>
  );
}
