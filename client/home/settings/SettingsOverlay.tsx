/** The settings of the signed-in user, an overlay over the main window with its six sections. */
import { useEffect, useState, type ReactNode } from 'react';
import { MonitorX, Play, RefreshCw, Trash2, X } from 'lucide-react';
import { formatShortDateTime } from '../../core/format';
import {
  getSoundSettings,
  soundEvents,
  soundLabels,
  type SoundEvent,
  type SoundSettings,
  playSound,
  setSoundEnabled,
  setSoundVolume,
} from '../../core/sounds';
import type { ActivityMode, NotificationMode, PresenceStatus, ThemeMode, User } from '../../core/records';
import { PresenceSwitcher } from '../../core/ui/PresenceSwitcher';
import { ThemeSwitcher } from '../../core/ui/ThemeSwitcher';
import {
  type FontScale,
  type MessageDensity,
  closeOverlayZone,
  setFontScale,
  setMessageDensity,
  useLayoutStore,
} from '../../messages/layout/layout';
import {
  type AccountChanges,
  type SessionRow,
  endOtherSessions,
  endSession,
  loadSessions,
  saveAccount,
  savePassword,
  useSessionsStore,
} from '../account/account';
import { AccountSection } from './AccountSettings';
import { CheckboxRow, LabelledSelect } from '../../core/ui/LabelledSelect';
import {
  accessibilityLabels,
  densityChoices,
  fontScaleChoices,
  setAccessibility,
  useAccessibilityStore,
} from './preferences';
import { SupportCard, type SupportCardProps } from '../support/SupportCard';
import { IconButton } from '../../core/ui/IconButton';
import { Modal } from '../../core/ui/Modal';
import { useStore } from 'zustand';
import { notificationRules, setGlobalNotificationMode, setSuppressMassMentions } from '../../core/notifications';
import { setGameAutoDetect, usePresenceStore } from '../../core/presence/presence';
import { useAppStore } from '../../core/store';
import { useShellStore } from '../../shell/shellSideState';
import { installUpdate } from '../../shell/updates';
import { createTicket, refreshTicket, replyToTicket, useSupportStore } from '../support/support';

export type SettingsSection = 'account' | 'profile' | 'voice' | 'notifications' | 'security' | 'support';

export const settingsSections: ReadonlyArray<{ id: SettingsSection; label: string }> = [
  { id: 'account', label: 'Аккаунт' },
  { id: 'profile', label: 'Профиль' },
  { id: 'voice', label: 'Голос и видео' },
  { id: 'notifications', label: 'Уведомления' },
  { id: 'security', label: 'Безопасность' },
  { id: 'support', label: 'Поддержка' },
];

const activityModes: ReadonlyArray<{ value: ActivityMode; label: string }> = [
  { value: 'playing', label: 'Играет' },
  { value: 'listening', label: 'Слушает' },
  { value: 'watching', label: 'Смотрит' },
];

const notificationModes: ReadonlyArray<{ value: NotificationMode; label: string }> = [
  { value: 'all', label: 'Все' },
  { value: 'mentions', label: 'Упоминания' },
  { value: 'none', label: 'Ничего' },
];

export interface SoundActions {
  setSoundEnabled: (event: SoundEvent, on: boolean) => void;
  setSoundVolume: (volume: number) => void;
  playSound: (event: SoundEvent) => void;
}

export interface SettingsOverlayProps extends SupportCardProps {
  onClose: () => void;
  user: User | null;
  onUpdateAccount: (changes: AccountChanges) => Promise<void>;
  onChangePassword: (current: string, next: string) => Promise<void>;
  themeMode: ThemeMode;
  onThemeChange: (mode: ThemeMode) => void;
  messageDensity: MessageDensity;
  onMessageDensityChange: (density: MessageDensity) => void;
  uiFontScale: FontScale;
  onUiFontScaleChange: (scale: FontScale) => void;
  reducedMotion: boolean;
  onReducedMotionChange: (on: boolean) => void;
  highContrast: boolean;
  onHighContrastChange: (on: boolean) => void;
  reduceSaturation: boolean;
  onReduceSaturationChange: (on: boolean) => void;
  presenceStatus: PresenceStatus;
  onPresenceChange: (status: PresenceStatus) => void;
  activityMode: ActivityMode;
  onActivityModeChange: (mode: ActivityMode) => void;
  activityText: string;
  onActivityTextChange: (text: string) => void;
  gameAutoDetect: boolean;
  onGameAutoDetectChange: (on: boolean) => void;
  detectedGame: string | null;
  updaterBusy: boolean;
  onCheckForUpdates: () => void;
  notificationMode: NotificationMode;
  onNotificationModeChange: (mode: NotificationMode) => void;
  suppressMassMentions: boolean;
  onSuppressMassMentionsChange: (on: boolean) => void;
  sounds: SoundActions;
  sessions: SessionRow[];
  sessionsLoading: boolean;
  sessionsLoaded: boolean;
  onLoadSessions: () => void;
  onRevokeSession: (id: string) => void;
  onRevokeOtherSessions: () => void;
  /** The voice and video card, from the voice feature; the section stays empty without it. */
  voiceSettings?: ReactNode;
}

export function SettingsOverlay(props: SettingsOverlayProps) {
  const [section, setSection] = useState<SettingsSection>('account');
  return (
    <Modal
      backdrop="settings-overlay-backdrop"
      as="section"
      className="settings-overlay"
      label="Настройки"
      onClose={props.onClose}
    >
      <button
        type="button"
        className="settings-overlay-close"
        title="Закрыть настройки"
        aria-label="Закрыть"
        onClick={props.onClose}
      >
        <X size={18} />
      </button>
      <nav className="settings-overlay-nav">
        <div className="eyebrow">Настройки</div>
        {settingsSections.map(({ id, label }) => (
          <button
            key={id}
            type="button"
            className={id === section ? 'is-active' : undefined}
            aria-current={id === section ? 'page' : undefined}
            onClick={() => setSection(id)}
          >
            {label}
          </button>
        ))}
      </nav>
      <div className="settings-overlay-content">
        {section === 'account' && (
          <AccountSection
            user={props.user}
            onUpdateAccount={props.onUpdateAccount}
            onChangePassword={props.onChangePassword}
          />
        )}
        {section === 'profile' && <ProfileSection {...props} />}
        {section === 'voice' && (props.voiceSettings ?? <div className="settings-card" data-slot="voice-settings" />)}
        {section === 'notifications' && <NotificationsSection {...props} />}
        {section === 'security' && <SecuritySection {...props} />}
        {section === 'support' && <SupportCard {...props} />}
      </div>
    </Modal>
  );
}

function gameHint(on: boolean, game: string | null): string {
  if (!on) return 'Выключено — активность задаётся вручную.';
  return game ? `Сейчас определена игра: ${game}` : 'Игра не запущена — статус «Играет» выставится автоматически.';
}

function ProfileSection(props: SettingsOverlayProps) {
  return (
    <div className="settings-card">
      <header className="session-header">
        <h2>Профиль и настройки</h2>
        <IconButton
          className="icon-button"
          label="Проверить обновления"
          disabled={props.updaterBusy}
          onClick={props.onCheckForUpdates}
        >
          <RefreshCw size={16} />
        </IconButton>
      </header>
      <ThemeSwitcher value={props.themeMode} onChange={props.onThemeChange} />
      <label className="notification-field">
        Плотность сообщений
        <LabelledSelect value={props.messageDensity} options={densityChoices} onChange={props.onMessageDensityChange} />
      </label>
      <h3 className="settings-subhead">Доступность</h3>
      <label className="notification-field">
        Размер шрифта интерфейса
        <LabelledSelect value={props.uiFontScale} options={fontScaleChoices} onChange={props.onUiFontScaleChange} />
      </label>
      <CheckboxRow checked={props.reducedMotion} onChange={props.onReducedMotionChange}>
        <span>{accessibilityLabels.reducedMotion}</span>
      </CheckboxRow>
      <CheckboxRow checked={props.highContrast} onChange={props.onHighContrastChange}>
        <span>{accessibilityLabels.highContrast}</span>
      </CheckboxRow>
      <CheckboxRow checked={props.reduceSaturation} onChange={props.onReduceSaturationChange}>
        <span>{accessibilityLabels.reduceSaturation}</span>
      </CheckboxRow>
      <PresenceSwitcher value={props.presenceStatus} onChange={props.onPresenceChange} />
      <div className="activity-field">
        Активность
        <LabelledSelect
          label="Вид активности"
          value={props.activityMode}
          options={activityModes}
          onChange={props.onActivityModeChange}
        />
        <input
          maxLength={64}
          placeholder="Название активности"
          value={props.activityText}
          onChange={(e) => props.onActivityTextChange(e.target.value)}
        />
      </div>
      <CheckboxRow checked={props.gameAutoDetect} onChange={props.onGameAutoDetectChange}>
        <span>Автоопределение игр</span>
      </CheckboxRow>
      <p className="hint">{gameHint(props.gameAutoDetect, props.detectedGame)}</p>
    </div>
  );
}

function NotificationsSection(props: SettingsOverlayProps) {
  // The overlay's own copy, taken when the section shows, so that the sliders and boxes answer at once.
  const [sounds, setSounds] = useState<SoundSettings>(getSoundSettings);
  return (
    <div className="settings-card">
      <h2>Уведомления</h2>
      <label className="notification-field">
        Уведомления
        <LabelledSelect
          value={props.notificationMode}
          options={notificationModes}
          onChange={props.onNotificationModeChange}
        />
      </label>
      <CheckboxRow checked={props.suppressMassMentions} onChange={props.onSuppressMassMentionsChange}>
        <span>Подавлять @everyone/@here</span>
      </CheckboxRow>
      <h3 className="settings-subhead">Звуки</h3>
      <p className="hint">Отключите то, что мешает — остальное продолжит звучать.</p>
      <label className="notification-field">
        Громкость звуков
        <input
          type="range"
          min={0}
          max={100}
          step={1}
          value={Math.round(sounds.volume * 100)}
          onChange={(e) => {
            const volume = Number(e.target.value) / 100;
            setSounds((s) => ({ ...s, volume }));
            props.sounds.setSoundVolume(volume);
          }}
        />
        <span>{Math.round(sounds.volume * 100)}%</span>
      </label>
      <div className="sound-list">
        {soundEvents.map((event) => (
          <div key={event} className="checkbox-row">
            <CheckboxRow
              className=""
              checked={sounds.enabled[event]}
              onChange={(on) => {
                setSounds((s) => ({ ...s, enabled: { ...s.enabled, [event]: on } }));
                props.sounds.setSoundEnabled(event, on);
              }}
            >
              <span>{soundLabels[event]}</span>
            </CheckboxRow>
            <button
              type="button"
              className="icon-button sound-preview"
              title="Прослушать"
              aria-label={`Прослушать: ${soundLabels[event]}`}
              onClick={() => props.sounds.playSound(event)}
            >
              <Play size={14} />
            </button>
          </div>
        ))}
      </div>
    </div>
  );
}

function SecuritySection(props: SettingsOverlayProps) {
  const { onLoadSessions } = props;
  // The list is loaded each time the section opens, so it never claims "none" for a list never asked for.
  useEffect(() => onLoadSessions(), [onLoadSessions]);
  let list: ReactNode;
  if (props.sessionsLoading) list = <p className="hint">Загрузка...</p>;
  else if (!props.sessionsLoaded) list = <p className="hint">Список сессий не загружен</p>;
  else if (props.sessions.length === 0) list = <p className="hint">Активных сессий нет</p>;
  else
    list = props.sessions.map((s) => (
      <div key={s.id} className={s.current ? 'session-row is-active' : 'session-row'}>
        <div>
          <strong>{formatShortDateTime(s.created_at)}</strong>
          {s.current && <span className="eyebrow"> Текущая сессия</span>}
          <div>истекает {formatShortDateTime(s.expires_at)}</div>
          {s.rotated_at && <div>обновлена {formatShortDateTime(s.rotated_at)}</div>}
        </div>
        <IconButton className="icon-button" label="Завершить сессию" onClick={() => props.onRevokeSession(s.id)}>
          <Trash2 size={15} />
        </IconButton>
      </div>
    ));
  return (
    <section className="settings-card session-drawer" aria-label="Активные сессии">
      <header className="session-header">
        <div>
          <div className="eyebrow">Безопасность</div>
          <h2>Активные сессии</h2>
        </div>
        <div className="session-actions">
          <IconButton
            className="icon-button"
            label="Обновить"
            disabled={props.sessionsLoading}
            onClick={props.onLoadSessions}
          >
            <RefreshCw size={16} />
          </IconButton>
          <IconButton className="icon-button" label="Завершить остальные сессии" onClick={props.onRevokeOtherSessions}>
            <MonitorX size={16} />
          </IconButton>
        </div>
      </header>
      <div className="session-list">{list}</div>
    </section>
  );
}

// The root view's side of the settings overlay: the stores' values and actions handed to it.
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
