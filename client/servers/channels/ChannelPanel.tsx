/** The channel panel: the active server's header, the create buttons and the channel list. */
import { Fragment, memo, type ComponentType, type MouseEvent, type ReactNode } from 'react';
import { useStore } from 'zustand';
import {
  BadgeCheck,
  Ban,
  ChevronDown,
  ChevronRight,
  Ellipsis,
  FolderPlus,
  Hand,
  Hash,
  IdCard,
  Lock,
  Mic,
  Radio,
  ScrollText,
  Settings,
  Shield,
  UserPlus,
  History,
} from 'lucide-react';
import { ContextMenu } from '../../core/ui/onDemand';
import { lazyView, lazyWhileOpen } from '../../core/ui/lazyView';
import { cutName } from '../../core/format';
import { isMuted, notificationRules } from '../../core/notifications';
import { httpUrl } from '../../core/safeUrl';
import { useAppStore } from '../../core/store';
import { useUnreadStore } from '../../core/realtime/unread';
import { selectChannel, useActiveServerStore } from '../activeServer';
import {
  hiddenChannelIds,
  slowModeShort,
  startChannelDrag,
  toggleCategoryCollapsed,
  useChannelDragStore,
  useCollapsedStore,
} from './channelList';
import { closeCreateChannel, openCreateChannel } from './createChannelDialogState';
import { closeOverlay, openOverlay, useClosedWithView, useOverlay } from '../../core/overlays';
import { Permission, permitted, useMyPermissions } from '../roles/permissions';
import { openChannelSettings } from './channelSettingsDialogState';
import { openRolesDialog } from '../roles/rolesDialogState';
import type { Channel } from '../../core/records';
import type { ChannelMenuAt } from './ChannelMenu';
import { IconButton } from '../../core/ui/IconButton';

// The owner's dialogs are chunks of their own, drawn while open.
const ChannelSettingsDialogConnected = lazyWhileOpen(['channelSettings'], () =>
  import('./ChannelSettingsDialog').then((m) => m.ChannelSettingsDialogConnected),
);
const CreateChannelDialog = lazyView(() => import('./CreateChannelDialog').then((m) => m.CreateChannelDialog));
const RolesDialogConnected = lazyWhileOpen(['roles'], () =>
  import('../roles/RolesDialog').then((m) => m.RolesDialogConnected),
);

/** The dialogs of other parts that the header and the channel menu open; each is optional. */
export interface ChannelPanelActions {
  onOpenServerProfile?: () => void;
  onOpenRoles?: () => void;
  onCreateInvite?: () => void;
  onOpenBans?: () => void;
  onOpenAuditLog?: () => void;
  onOpenChannelSettings?: (channel: Channel) => void;
  /** Opens a user's profile (from the participants under the joined voice channel). */
  onOpenUserProfile?: (userId: string) => void;
}

/** Voice's views in the channel list, handed in by the app root: a voice row's join button and the participants under it. */
export interface ChannelVoiceViews {
  RowJoin: ComponentType<{ channelId: string }>;
  Participants: ComponentType<{ channelId: string; onOpenProfile?: (userId: string) => void }>;
}

interface HeaderTool {
  title: string;
  Icon: typeof IdCard;
  run?: () => void;
}

/**
 * The header's tools in their order. Two 36 px buttons fit beside the server's name; with more,
 * the first stays a button and the others open from "Ещё действия" in the same order.
 */
function HeaderTools({ tools }: { tools: HeaderTool[] }) {
  const menu = useOverlay('channelToolsMenu');
  useClosedWithView('channelToolsMenu');
  const direct = tools.length <= 2 ? tools : tools.slice(0, 1);
  const rest = tools.slice(direct.length);
  return (
    <>
      {direct.map(({ title, Icon, run }) => (
        <IconButton key={title} className="icon-button" label={title} onClick={run}>
          <Icon size={18} />
        </IconButton>
      ))}
      {rest.length > 0 && (
        <IconButton
          className="icon-button"
          label="Ещё действия"
          aria-haspopup="menu"
          aria-expanded={menu !== undefined}
          onClick={(event) => {
            const box = event.currentTarget.getBoundingClientRect();
            openOverlay('channelToolsMenu', { x: box.left, y: box.bottom + 6 });
          }}
        >
          <Ellipsis size={18} />
        </IconButton>
      )}
      {menu && (
        <ContextMenu
          x={menu.x}
          y={menu.y}
          items={rest.map(({ title, Icon, run }) => ({
            label: title,
            icon: <Icon size={16} />,
            onSelect: () => run?.(),
          }))}
          onClose={() => closeOverlay('channelToolsMenu')}
        />
      )}
    </>
  );
}

function ChannelIcon({ channel, collapsed }: { channel: Channel; collapsed: boolean }) {
  switch (channel.channel_type) {
    case 'category':
      return collapsed ? <ChevronRight /> : <ChevronDown />;
    case 'voice':
      return <Radio />;
    case 'welcome':
      return <Hand />;
    case 'rules':
      return <ScrollText />;
    default:
      return <Hash />;
  }
}

// A channel's menu, drawn on a right click, comes with its items as a chunk of its own.
const ChannelMenu = lazyView(() => import('./ChannelMenu').then((m) => m.ChannelMenu));

declare module '../../core/overlays' {
  interface OverlayKinds {
    /** The "Ещё действия" menu of the panel's header. */
    channelToolsMenu: { x: number; y: number };
    /** A channel's menu, or its mute menu that replaces it at the same point. */
    channelMenu: ChannelMenuAt;
  }
}

function openChannelMenu(channel: Channel, event: MouseEvent): void {
  event.preventDefault();
  if (channel.channel_type === 'category') return;
  openOverlay('channelMenu', { channel, x: event.clientX, y: event.clientY });
}

interface ChannelRowProps {
  channel: Channel;
  active: boolean;
  unread: boolean;
  muted: boolean;
  mentions: number;
  collapsed: boolean;
  owner: boolean;
  voice: ChannelVoiceViews | undefined;
  openSettings: (channel: Channel) => void;
  onOpenUserProfile: ((userId: string) => void) | undefined;
}

/**
 * One row of the channel list. It redraws only when its own channel or marks change; the drag
 * marks it reads itself, so that a drag over the list redraws the rows it passes and no others.
 */
const ChannelRow = memo(function ChannelRow({
  channel: c,
  active,
  unread,
  muted,
  mentions,
  collapsed,
  owner,
  voice,
  openSettings,
  onOpenUserProfile,
}: ChannelRowProps) {
  const dragging = useChannelDragStore((s) => s.draggingId === c.id);
  const dropTarget = useChannelDragStore((s) => s.dropTargetId === c.id);
  const names = ['channel-row'];
  if (c.channel_type === 'category') names.push('is-category');
  if (active) names.push('is-active');
  if (unread) names.push('is-unread');
  if (dragging) names.push('is-dragging');
  if (dropTarget) names.push('is-drop-target');
  if (muted) names.push('is-muted');
  const slow = c.slowmode_seconds ?? 0;
  return (
    <Fragment>
      <div
        className={names.join(' ')}
        data-channel-id={c.id}
        onMouseDown={(event) => startChannelDrag(event, c.id)}
        onContextMenu={(event) => openChannelMenu(c, event)}
      >
        <button
          type="button"
          className="channel-select"
          title={c.name}
          onClick={() => (c.channel_type === 'category' ? toggleCategoryCollapsed(c.id) : selectChannel(c.id))}
        >
          <ChannelIcon channel={c} collapsed={collapsed} />
          <span>{cutName(c.name)}</span>
          {mentions !== 0 ? (
            <strong>{mentions}</strong>
          ) : (
            unread && <span className="unread-dot" role="img" aria-label="Непрочитано" />
          )}
          {slow > 0 && <small>{slowModeShort(slow)}</small>}
          {(c.allowed_role_ids?.length ?? 0) > 0 && <Lock size={12} aria-label="Приватный" />}
          {c.is_nsfw && <small>18+</small>}
        </button>
        {(owner || c.channel_type === 'voice') && (
          <div className="channel-actions">
            {c.channel_type === 'voice' && voice && <voice.RowJoin channelId={c.id} />}
            {owner && (
              <IconButton
                className="bare-icon-button"
                label="Настройки канала"
                onClick={(event) => {
                  event.stopPropagation();
                  openSettings(c);
                }}
              >
                <Settings size={14} />
              </IconButton>
            )}
          </div>
        )}
      </div>
      {c.channel_type === 'voice' && voice && <voice.Participants channelId={c.id} onOpenProfile={onOpenUserProfile} />}
    </Fragment>
  );
});

export function ChannelPanel({
  actions = {},
  voice,
  children,
}: {
  actions?: ChannelPanelActions;
  voice?: ChannelVoiceViews;
  children?: ReactNode;
}) {
  const servers = useAppStore((s) => s.servers);
  const activeServerId = useAppStore((s) => s.activeServerId);
  const allChannels = useActiveServerStore((s) => s.channels);
  const activeChannelId = useAppStore((s) => s.activeChannelId);
  const user = useAppStore((s) => s.user);
  const mentionCounts = useAppStore((s) => s.mentionCounts);
  const unread = useUnreadStore((s) => s.unreadChannels);
  const collapsed = useCollapsedStore((s) => s.collapsedCategories);
  // Subscribed so that a mute or its end re-renders the marks.
  useStore(notificationRules, (s) => s.mutes);
  const menu = useOverlay('channelMenu');
  useClosedWithView('channelMenu');
  const creating = useOverlay('createChannel');

  const server = servers.find((s) => s.id === activeServerId);
  // While a newly chosen server loads, the previous server's channels are not shown under its header.
  const channels = allChannels.filter((c) => c.server_id === activeServerId);
  const owner = server !== undefined && user !== null && server.owner_id === user.id;
  const myPermissions = useMyPermissions();
  const allowed = (bit: number) => permitted(myPermissions, bit);
  const hidden = hiddenChannelIds(channels, collapsed, activeChannelId, server, user?.id);
  const counts = new Map(mentionCounts.map((m) => [m.channel_id, m.count]));
  const unreadSet = new Set(unread);
  const collapsedSet = new Set(collapsed);
  const muted = isMuted;
  const banner = httpUrl(server?.banner_url);

  const openCreate = openCreateChannel;
  const openSettings = actions.onOpenChannelSettings ?? openChannelSettings;

  return (
    <aside className="channel-panel" aria-label="Каналы">
      <header
        className={banner ? 'panel-header has-banner' : 'panel-header'}
        style={banner ? { backgroundImage: `url("${banner}")` } : undefined}
      >
        <div>
          <small>Сервер</small>
          <strong>
            {server?.name ?? 'Нет сервера'}
            {server?.verified && (
              <span className="verified-badge" role="img" aria-label="Верифицированный сервер">
                <BadgeCheck size={14} />
              </span>
            )}
          </strong>
          {server?.description && <p>{server.description}</p>}
        </div>
        {server && (
          <HeaderTools
            tools={[
              { title: 'Профиль сервера', Icon: IdCard, run: actions.onOpenServerProfile },
              ...(owner ? [{ title: 'Роли сервера', Icon: Shield, run: actions.onOpenRoles ?? openRolesDialog }] : []),
              { title: 'Создать приглашение', Icon: UserPlus, run: actions.onCreateInvite },
              ...(allowed(Permission.BAN_MEMBERS)
                ? [{ title: 'Забаненные участники', Icon: Ban, run: actions.onOpenBans }]
                : []),
              ...(allowed(Permission.VIEW_AUDIT_LOG)
                ? [{ title: 'Журнал аудита', Icon: History, run: actions.onOpenAuditLog }]
                : []),
            ]}
          />
        )}
      </header>

      <div className="channel-tools">
        <IconButton label="Создать текстовый канал" onClick={() => openCreate('text')}>
          <Hash size={16} />
        </IconButton>
        <IconButton label="Создать голосовой канал" onClick={() => openCreate('voice')}>
          <Mic size={16} />
        </IconButton>
        <IconButton label="Создать категорию" onClick={() => openCreate('category')}>
          <FolderPlus size={16} />
        </IconButton>
      </div>

      <div className="channel-list">
        {channels
          .filter((c) => !hidden.has(c.id))
          .map((c) => (
            <ChannelRow
              key={c.id}
              channel={c}
              active={c.id === activeChannelId}
              unread={unreadSet.has(c.id)}
              muted={muted(c.id) || muted(c.server_id)}
              mentions={counts.get(c.id) ?? 0}
              collapsed={collapsedSet.has(c.id)}
              owner={owner}
              voice={voice}
              openSettings={openSettings}
              onOpenUserProfile={actions.onOpenUserProfile}
            />
          ))}
      </div>
      {children}

      {menu && <ChannelMenu menu={menu} owner={owner} onOpenSettings={openSettings} />}
      <ChannelSettingsDialogConnected />
      <RolesDialogConnected />
      {creating && (
        <CreateChannelDialog type={creating.type} serverId={creating.serverId} onClose={closeCreateChannel} />
      )}
    </aside>
  );
}
