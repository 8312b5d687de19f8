/** Root view: the page's start-up work and the gate that picks the screen. */
import { useEffect, useState } from 'react';
import { AuthScreen } from './AuthScreen';
import { BrandLockup } from './ui/BrandLockup';
import { runClientBootstrap } from './bootstrap';
import { setNotice, useNoticeStore } from './notices';
import { loadSession, signOut, startSessionUpkeep, useLoadStore } from './session';
import { applyTheme, useAppStore } from './store';
import { writeStorage, readStorage } from './storage';
import { useActiveServerLoad } from '../servers/activeServer';
import { useChannelMessagesLoad } from '../messages/channelMessages';
import { useFriendsLoad } from '../home/friends';
import { MainLayout } from '../messages/MainLayout';
import { startRealtime } from './realtime';
import { startPresence } from './presence';
import { ensureNotificationPermission, startNotificationRules } from './notifications';
import { startVoiceSession } from '../voice/voiceSession';

export const ONBOARDING_SKIPPED_KEY = 'zorvant_onboarding_skipped';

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

// Stand-in until the onboarding screen of its subsystem arrives.
function OnboardingPlaceholder({
  label,
  notice,
  onEnterHome,
}: {
  label: string;
  notice: string | null;
  onEnterHome: () => void;
}) {
  return (
    <main className="welcome-screen" data-placeholder="onboarding">
      <section className="welcome-panel">
        <BrandLockup />
        <p>{label}</p>
        {notice && <div className="notice is-error">{notice}</div>}
        <div className="welcome-panel-actions">
          <button type="button" className="ghost-button" onClick={onEnterHome}>
            Перейти в личные сообщения
          </button>
          <button type="button" className="ghost-button" onClick={() => void signOut()}>
            Выйти
          </button>
        </div>
      </section>
    </main>
  );
}

export function App() {
  const session = useAppStore((s) => s.session);
  const user = useAppStore((s) => s.user);
  const servers = useAppStore((s) => s.servers);
  const activeZone = useAppStore((s) => s.activeZone);
  const themeMode = useAppStore((s) => s.themeMode);
  const setThemeMode = useAppStore((s) => s.setThemeMode);
  const notice = useNoticeStore((s) => s.notice);
  const [onboardingSkipped, setOnboardingSkipped] = useState(() => readStorage(ONBOARDING_SKIPPED_KEY) === '1');
  const accessToken = session?.accessToken ?? '';

  useEffect(() => applyTheme(themeMode), [themeMode]);
  useEffect(() => startSessionUpkeep(), []);
  useEffect(() => void runClientBootstrap(), []);
  useEffect(() => {
    if (accessToken) void loadSession(accessToken);
    else useLoadStore.setState({ loading: false });
  }, [accessToken]);
  useFriendsLoad();
  useActiveServerLoad();
  useChannelMessagesLoad();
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

  const label = `${user.username}#${user.discriminator}`;
  if (servers.length === 0 && activeZone !== 'home' && !onboardingSkipped) {
    const enterHome = () => {
      setOnboardingSkipped(true);
      writeStorage(ONBOARDING_SKIPPED_KEY, '1');
      useAppStore.getState().setActiveZone('home');
    };
    return <OnboardingPlaceholder label={label} notice={notice} onEnterHome={enterHome} />;
  }
  return <MainLayout />;
}
