/** Root view: the page's start-up work and the gate that picks the screen. */
import { useEffect } from 'react';
import { AuthScreen } from './AuthScreen';
import { BrandLockup } from './ui/BrandLockup';
import { runClientBootstrap } from './bootstrap';
import { setNotice, useNoticeStore } from './notices';
import { loadSession, signOut, startSessionUpkeep, useLoadStore } from './session';
import { applyTheme, useAppStore } from './store';
import { useActiveServerLoad } from '../servers/activeServer';
import { useServerEmojiLoad } from '../servers/serverEmoji';
import { enterHomeFromOnboarding, showsOnboarding, useOnboardingStore } from '../servers/onboarding';
import { OnboardingScreen } from '../servers/OnboardingScreen';
import { openServerProfile, ServerDialogs } from '../servers/ServerDialogs';
import { createInviteLink, createServerFromTemplate, joinByInvite, openServer } from '../servers/serverList';
import { ActiveMemberList } from '../servers/MemberList';
import { openAuditLog, openBans } from '../servers/moderation';
import { ModerationDialogs } from '../servers/ModerationDialogs';
import { openUserProfile } from '../home/profile';
import { UserProfileDialog } from '../home/UserProfileDialog';
import { useChannelMessagesLoad } from '../messages/channelMessages';
import { useFriendsLoad } from '../home/friends';
import { AnnouncementDialogHost, AnnouncementStrip } from '../home/Announcements';
import { homeOverlays } from '../home/homeOverlays';
import { HomeZone } from '../home/HomeZone';
import { MainLayout } from '../messages/MainLayout';
import { registerGlobalKeys } from '../messages/globalKeys';
import { startRealtime } from './realtime';
import { startPresence } from './presence';
import { ensureNotificationPermission, startNotificationRules } from './notifications';
import { ShellOverlays, UpdatePill, useShellSide } from '../shell/ShellSide';
import { AccountBar } from '../home/AccountBar';
import { startDocumentPreferences } from '../home/preferences';
import { ProfileEditorRoot } from '../home/ProfileEditorRoot';
import { SettingsRoot } from '../home/SettingsRoot';
import { useStoredSupportTicket } from '../home/support';
import { startVoiceSession } from '../voice/voiceSession';
import { VoiceSettingsCard } from '../voice/VoiceSettings';

const serverActions = {
  onCreateInvite: () => void createInviteLink(),
  onOpenServerProfile: openServerProfile,
  onOpenBans: () => void openBans(),
  onOpenAuditLog: () => void openAuditLog(),
  onOpenUserProfile: (userId: string) => void openUserProfile(userId),
};

const openProfile = (userId: string) => void openUserProfile(userId);

const memberList = <ActiveMemberList onOpenProfile={openProfile} onOpenTaggedServer={openServer} />;

const accountOverlays = { ...homeOverlays, settings: <SettingsRoot voiceSettings={<VoiceSettingsCard />} /> };

export function LoadingPanel() {
  const loadError = useLoadStore((s) => s.loadError);
  const retry = () => {
    const token = useAppStore.getState().session?.accessToken;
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
  return (
    <>
      <Screen />
      <ShellOverlays />
      <AnnouncementDialogHost />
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
    if (accessToken) void loadSession(accessToken);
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
          home: <HomeZone slots={{ accountBar: <AccountBar /> }} onOpenProfile={openProfile} />,
          chatTop: <AnnouncementStrip />,
          overlays: accountOverlays,
          channelActions: serverActions,
          updatePill: <UpdatePill />,
          channelPanelFoot: <AccountBar />,
          memberList,
          onOpenProfile: openProfile,
        }}
      />
      <ServerDialogs />
      <ProfileEditorRoot />
      <ModerationDialogs />
      <UserProfileDialog />
    </>
  );
}
