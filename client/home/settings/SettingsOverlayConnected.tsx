/** The root view's side of the settings overlay: the stores' values and actions handed to it. */
import type { ReactNode } from 'react';
import { useStore } from 'zustand';
import { notificationRules, setGlobalNotificationMode, setSuppressMassMentions } from '../../core/notifications';
import { setGameAutoDetect, usePresenceStore } from '../../core/presence/presence';
import { playSound, setSoundEnabled, setSoundVolume } from '../../core/sounds';
import { useAppStore } from '../../core/store';
import { closeOverlayZone, setFontScale, setMessageDensity, useLayoutStore } from '../../messages/layout/layout';
import { useShellStore } from '../../shell/shellSideState';
import { installUpdate } from '../../shell/updates';
import {
  endOtherSessions,
  endSession,
  loadSessions,
  saveAccount,
  savePassword,
  useSessionsStore,
} from '../account/account';
import { setAccessibility, useAccessibilityStore } from './preferences';
import { SettingsOverlay } from './SettingsOverlay';
import { createTicket, refreshTicket, replyToTicket, useSupportStore } from '../support/support';

const sounds = { setSoundEnabled, setSoundVolume, playSound };
const onLoadSessions = () => void loadSessions();
const accessibilityActions = {
  onReducedMotionChange: (on: boolean) => setAccessibility('reducedMotion', on),
  onHighContrastChange: (on: boolean) => setAccessibility('highContrast', on),
  onReduceSaturationChange: (on: boolean) => setAccessibility('reduceSaturation', on),
};

export function SettingsOverlayConnected({ voiceSettings }: { voiceSettings?: ReactNode }) {
  const app = useAppStore();
  const layout = useLayoutStore();
  const a11y = useAccessibilityStore();
  const presence = usePresenceStore();
  const rules = useStore(notificationRules);
  const updaterBusy = useShellStore((s) => s.updaterBusy);
  const sessions = useSessionsStore();
  const support = useSupportStore();

  return (
    <SettingsOverlay
      onClose={closeOverlayZone}
      user={app.user}
      onUpdateAccount={saveAccount}
      onChangePassword={savePassword}
      themeMode={app.themeMode}
      onThemeChange={app.setThemeMode}
      messageDensity={layout.density}
      onMessageDensityChange={setMessageDensity}
      uiFontScale={layout.fontScale}
      onUiFontScaleChange={setFontScale}
      {...a11y}
      {...accessibilityActions}
      presenceStatus={app.presenceStatus}
      onPresenceChange={app.setPresenceStatus}
      activityMode={app.activityMode}
      onActivityModeChange={app.setActivityMode}
      activityText={app.activityText}
      onActivityTextChange={app.setActivityText}
      gameAutoDetect={presence.gameAutoDetect}
      onGameAutoDetectChange={setGameAutoDetect}
      detectedGame={presence.detectedGame}
      updaterBusy={updaterBusy}
      onCheckForUpdates={() => void installUpdate()}
      notificationMode={rules.notificationMode}
      onNotificationModeChange={setGlobalNotificationMode}
      suppressMassMentions={rules.suppressMassMentions}
      onSuppressMassMentionsChange={setSuppressMassMentions}
      sounds={sounds}
      sessions={sessions.sessions}
      sessionsLoading={sessions.sessionsLoading}
      sessionsLoaded={sessions.sessionsLoaded}
      onLoadSessions={onLoadSessions}
      onRevokeSession={(id) => void endSession(id)}
      onRevokeOtherSessions={() => void endOtherSessions()}
      supportTicket={support.supportTicket}
      supportCategory={support.supportCategory}
      supportSubject={support.supportSubject}
      supportMessage={support.supportMessage}
      supportReply={support.supportReply}
      onSupportCategoryChange={(supportCategory) => useSupportStore.setState({ supportCategory })}
      onSupportSubjectChange={(supportSubject) => useSupportStore.setState({ supportSubject })}
      onSupportMessageChange={(supportMessage) => useSupportStore.setState({ supportMessage })}
      onSupportReplyChange={(supportReply) => useSupportStore.setState({ supportReply })}
      onCreateSupportTicket={() => void createTicket()}
      onSendSupportReply={() => void replyToTicket()}
      onRefreshSupportTicket={() => void refreshTicket()}
      voiceSettings={voiceSettings}
    />
  );
}
