/** The strip at the foot of the channel panel and the home sidebar: who is signed in, the menu, the voice buttons. */
import { cutLine } from '../../core/format';
import type { ReactNode } from 'react';
import { Camera, Headphones, HeadphoneOff, Mic, MicOff, MonitorUp, Settings } from 'lucide-react';
import { mediaUrl } from '../../core/safeUrl';
import { usePresenceStore, useEffectiveStatus } from '../../core/presence/presence';
import { useAppStore } from '../../core/store';
import { lazyView } from '../../core/ui/lazyView';
import { MarqueeText } from '../../core/ui/MarqueeText';
import { toggleDeafen, toggleMute, useVoiceStore } from '../../voice/voiceSession';
import { accountSubLine, ownTile } from './ownStatus';
import { IconButton } from '../../core/ui/IconButton';
import { closeOverlay, toggleOverlay, useClosedWithView, useOverlay } from '../../core/overlays';

const identities = (tiles: readonly { identity: string }[]) => tiles.map((t) => t.identity);

const AccountMenu = lazyView(() => import('./AccountMenu').then((m) => m.AccountMenu));

declare module '../../core/overlays' {
  interface OverlayKinds {
    accountMenu: true;
  }
}

export function AccountBar() {
  const user = useAppStore((s) => s.user);
  const chosen = useAppStore((s) => s.presenceStatus);
  const status = useEffectiveStatus();
  const activity = usePresenceStore((s) => s.detectedGame);
  const cover = usePresenceStore((s) => s.coverUrl);
  const muted = useVoiceStore((s) => s.voiceMuted);
  const deafened = useVoiceStore((s) => s.voiceDeafened);
  const screenLive = useVoiceStore((s) => ownTile(user?.id, identities(s.voiceRoomState.screenShares)));
  const cameraOn = useVoiceStore((s) => ownTile(user?.id, identities(s.voiceRoomState.cameras)));
  const menuOpen = useOverlay('accountMenu') !== undefined;
  useClosedWithView('accountMenu');

  const toggleMenu = () => toggleOverlay('accountMenu');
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
      {menuOpen && <AccountMenu status={chosen} onDone={() => closeOverlay('accountMenu')} />}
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
        <strong>{cutLine(user?.username ?? '')}</strong>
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
          onClick={() => toggleMute(!muted)}
        />
        <OffButton
          off={deafened}
          title={deafened ? 'Включить звук' : 'Выключить звук'}
          icon={deafened ? <HeadphoneOff size={17} /> : <Headphones size={17} />}
          onClick={() => void toggleDeafen(!deafened).catch(() => undefined)}
        />
        <IconButton
          className="icon-button"
          label="Настройки"
          onClick={() => useAppStore.getState().setActiveZone('settings')}
        >
          <Settings size={17} />
        </IconButton>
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
    <IconButton
      className={off ? 'icon-button is-off' : 'icon-button'}
      label={title}
      aria-pressed={off}
      onClick={onClick}
    >
      {icon}
    </IconButton>
  );
}
