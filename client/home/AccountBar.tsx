/** The strip at the foot of the channel panel and the home sidebar: who is signed in, the menu, the voice buttons. */
import { useState, useSyncExternalStore, type ReactNode } from 'react';
import {
  Camera,
  Headphones,
  HeadphoneOff,
  LogOut,
  Mic,
  MicOff,
  MonitorUp,
  Pencil,
  Settings,
  Sparkles,
  UserRound,
} from 'lucide-react';
import { mediaUrl } from '../core/safeUrl';
import { usePresenceStore, useEffectiveStatus } from '../core/presence';
import { signOut } from '../core/session';
import { useAppStore } from '../core/store';
import { MarqueeText } from '../core/ui/MarqueeText';
import { PresenceSwitcher } from '../core/ui/PresenceSwitcher';
import { clientVersionLabel, useShellStore } from '../shell/shellStore';
import { openReleaseNotes } from '../shell/updates';
import { accountVoice, subscribeAccountVoice, type AccountVoiceView } from './accountVoice';
import { accountSubLine, ownTile } from './ownStatus';
import { openProfileEditor } from './profileEditorState';

function useAccountVoice<T>(pick: (view: AccountVoiceView) => T): T {
  // The registration itself may change (voice loads later); follow both it and its store.
  const subscribe = (listener: () => void) => {
    let off = accountVoice().view.subscribe(listener);
    const offLink = subscribeAccountVoice(() => {
      off();
      off = accountVoice().view.subscribe(listener);
      listener();
    });
    return () => {
      off();
      offLink();
    };
  };
  return useSyncExternalStore(subscribe, () => pick(accountVoice().view.getState()));
}

export function AccountBar() {
  const user = useAppStore((s) => s.user);
  const chosen = useAppStore((s) => s.presenceStatus);
  const status = useEffectiveStatus();
  const activity = usePresenceStore((s) => s.detectedGame);
  const cover = usePresenceStore((s) => s.coverUrl);
  const muted = useAccountVoice((v) => v.muted);
  const deafened = useAccountVoice((v) => v.deafened);
  // Picks are plain values, so a link whose view is rebuilt on each read does not re-render without end.
  const screenLive = useAccountVoice((v) => ownTile(user?.id, v.screenIdentities));
  const cameraOn = useAccountVoice((v) => ownTile(user?.id, v.cameraIdentities));
  const [menuOpen, setMenuOpen] = useState(false);

  const toggleMenu = () => setMenuOpen((open) => !open);
  const avatar = mediaUrl(user?.avatar_url);
  const frame = mediaUrl(user?.avatar_frame_url);
  const initial = user?.username.trim().charAt(0).toUpperCase() || '?';
  const own = user ? [user.id] : [];
  const sub = accountSubLine({
    user,
    status,
    screenIdentities: screenLive ? own : [],
    cameraIdentities: cameraOn ? own : [],
  });
  const coverUrl = mediaUrl(cover);

  return (
    <div className="account-bar">
      {menuOpen && <AccountMenu status={chosen} onDone={() => setMenuOpen(false)} />}
      <button type="button" className="avatar account-avatar-button" title="Сменить статус" onClick={toggleMenu}>
        {avatar ? <img src={avatar} alt="" /> : <span>{initial}</span>}
        {frame && <img className="avatar-frame" src={frame} alt="" aria-hidden="true" />}
        <span className={`account-status-dot status-dot is-${status}`} />
      </button>
      <div
        className="account-identity"
        role="button"
        tabIndex={0}
        title="Сменить статус"
        onClick={toggleMenu}
        onKeyDown={(event) => {
          if (event.key === 'Enter' || event.key === ' ') {
            event.preventDefault();
            toggleMenu();
          }
        }}
      >
        <strong>{user?.username ?? ''}</strong>
        {sub.kind === 'status' ? (
          <span className="account-substatus">{sub.text}</span>
        ) : (
          <span className="account-substatus account-streaming" title={sub.title}>
            {sub.kind === 'streaming' ? (
              <MonitorUp size={12} aria-hidden="true" />
            ) : (
              <Camera size={12} aria-hidden="true" />
            )}
            {sub.text}
          </span>
        )}
        {activity && (
          <span className="account-activity">
            {coverUrl && <img className="account-activity-cover" src={coverUrl} alt="" />}
            <MarqueeText className="account-activity-text" text={`Играет ${activity}`} />
          </span>
        )}
      </div>
      <div className="account-actions">
        <OffButton
          off={muted}
          title={muted ? 'Включить микрофон' : 'Выключить микрофон'}
          icon={muted ? <MicOff size={17} /> : <Mic size={17} />}
          onClick={() => accountVoice().toggleMute(!muted)}
        />
        <OffButton
          off={deafened}
          title={deafened ? 'Включить звук' : 'Выключить звук'}
          icon={deafened ? <HeadphoneOff size={17} /> : <Headphones size={17} />}
          onClick={() => accountVoice().toggleDeafen(!deafened)}
        />
        <button
          type="button"
          className="icon-button"
          title="Настройки"
          aria-label="Настройки"
          onClick={() => useAppStore.getState().setActiveZone('settings')}
        >
          <Settings size={17} />
        </button>
      </div>
    </div>
  );
}

function OffButton({
  off,
  title,
  icon,
  onClick,
}: {
  off: boolean;
  title: string;
  icon: ReactNode;
  onClick: () => void;
}) {
  return (
    <button
      type="button"
      className={off ? 'icon-button is-off' : 'icon-button'}
      title={title}
      aria-label={title}
      aria-pressed={off}
      onClick={onClick}
    >
      {icon}
    </button>
  );
}

const menuItems = [
  { label: ' Редактировать профиль', icon: Pencil, run: () => useAppStore.getState().setActiveZone('settings') },
  { label: ' Профиль', icon: UserRound, run: openProfileEditor },
  { label: ' Что нового', icon: Sparkles, run: () => void openReleaseNotes() },
  // Every way out runs the features' sign-out hooks: voice leaves and a share stops, the stores empty.
  { label: ' Выйти', icon: LogOut, run: () => void signOut() },
] as const;

function AccountMenu({
  status,
  onDone,
}: {
  status: Parameters<typeof PresenceSwitcher>[0]['value'];
  onDone: () => void;
}) {
  const version = useShellStore((s) => s.clientVersion);
  return (
    <div className="account-status-pop" role="menu" aria-label="Меню аккаунта">
      <div className="account-status-pop-title">Статус</div>
      <PresenceSwitcher
        value={status}
        onChange={(next) => {
          useAppStore.getState().setPresenceStatus(next);
          onDone();
        }}
      />
      <div className="account-menu-items">
        {menuItems.map(({ label, icon: Icon, run }) => (
          <button
            key={label}
            type="button"
            role="menuitem"
            onClick={() => {
              onDone();
              run();
            }}
          >
            <Icon size={15} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <div className="account-menu-version">{clientVersionLabel(version)}</div>
    </div>
  );
}
