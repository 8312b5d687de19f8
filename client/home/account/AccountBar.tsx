/** The strip at the foot of the channel panel and the home sidebar: who is signed in, the menu, the voice buttons. */
import { useState, useSyncExternalStore, type ReactNode } from 'react';
import { Camera, Headphones, HeadphoneOff, Mic, MicOff, MonitorUp, Settings } from 'lucide-react';
import { mediaUrl } from '../../core/safeUrl';
import { usePresenceStore, useEffectiveStatus } from '../../core/presence/presence';
import { useAppStore } from '../../core/store';
import { lazyView } from '../../core/ui/lazyView';
import { MarqueeText } from '../../core/ui/MarqueeText';
import { accountVoice, subscribeAccountVoice, type AccountVoiceView } from './accountVoice';
import { accountSubLine, ownTile } from './ownStatus';

const AccountMenu = lazyView(() => import('./AccountMenu').then((m) => m.AccountMenu));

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
