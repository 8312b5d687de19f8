/** The first column: home, the servers with their folders, discovery, search and server creation. */
import { cutLine } from '../../core/format';
import type { MouseEvent } from 'react';
import { Compass, FolderOpen, Plus, Search } from 'lucide-react';
import { BrandLockup } from '../../core/ui/BrandLockup';
import { PromptDialog } from '../../core/ui/onDemand';
import { lazyView } from '../../core/ui/lazyView';
import type { RailMenu } from './ServerRailMenu';
import { httpUrl } from '../../core/safeUrl';
import { pluralRu } from '../../core/format';
import { useAppStore } from '../../core/store';
import { useUnreadStore } from '../../core/realtime/unread';
import { useActiveServerStore } from '../activeServer';
import {
  FOLDER_NAME_LIMIT,
  folderOfServer,
  folderServers,
  renameFolder,
  serverBadges,
  toggleFolderCollapsed,
  useFolderStore,
  type ServerBadge,
  type ServerFolder,
} from './folders';
import { createServerPlain, SERVER_NAME_LIMIT } from './serverList';
import type { Server } from '../../core/records';
import { closeOverlay, openOverlay, useClosedWithView, useOverlay } from '../../core/overlays';
import { IconButton } from '../../core/ui/IconButton';

const NO_BADGE: ServerBadge = { mentions: 0, unread: 0 };

// The menu of a server or a folder, drawn on a right click, comes with its items as a chunk of its own.
const ServerRailMenu = lazyView(() => import('./ServerRailMenu').then((m) => m.ServerRailMenu));

declare module '../../core/overlays' {
  interface OverlayKinds {
    serverRailMenu: RailMenu;
    /** The folder whose name the prompt asks for. */
    folderRename: ServerFolder;
    createServer: true;
  }
}

function Badge({ badge }: { badge: ServerBadge }) {
  if (badge.mentions !== 0) return <strong aria-hidden="true">{badge.mentions}</strong>;
  if (badge.unread !== 0) return <span className="unread-dot" aria-hidden="true" />;
  return null;
}

/** What a pill is called: its title and what its badge shows. */
export function pillName(title: string, badge: ServerBadge): string {
  if (badge.mentions !== 0) return `${title}, ${pluralRu(badge.mentions, 'упоминание', 'упоминания', 'упоминаний')}`;
  if (badge.unread !== 0) return `${title}, непрочитано`;
  return title;
}

/**
 * A pill's name, read from text of its own: what the pill draws (an initial, a count) is hidden
 * from screen readers, so the name holds all of it and says no less than the pill shows.
 */
function PillName({ title, badge }: { title: string; badge: ServerBadge }) {
  return <span className="visually-hidden">{pillName(title, badge)}</span>;
}

function ServerFace({ server, upper }: { server: Server; upper: boolean }) {
  const icon = httpUrl(server.icon_url);
  if (icon) return <img src={icon} alt="" />;
  const first = server.name.charAt(0);
  return <span aria-hidden="true">{upper ? first.toUpperCase() : first}</span>;
}

export interface ServerRailProps {
  /** The update pill of the updater, drawn under the home pill while an update is available. */
  updatePill?: React.ReactNode;
  onOpenQuickSwitcher?: () => void;
}

export function ServerRail({ updatePill, onOpenQuickSwitcher }: ServerRailProps) {
  const servers = useAppStore((s) => s.servers);
  const channels = useActiveServerStore((s) => s.channels);
  const mentionCounts = useAppStore((s) => s.mentionCounts);
  const zone = useAppStore((s) => s.activeZone);
  const activeServerId = useAppStore((s) => s.activeServerId);
  const unreadChannels = useUnreadStore((s) => s.unreadChannels);
  const folders = useFolderStore((s) => s.folders);
  const menu = useOverlay('serverRailMenu');
  const renaming = useOverlay('folderRename');
  const creating = useOverlay('createServer') !== undefined;
  useClosedWithView('serverRailMenu', 'folderRename', 'createServer');

  const badges = serverBadges(servers, activeServerId, channels, mentionCounts, unreadChannels);
  const setZone = useAppStore.getState().setActiveZone;

  const openMenu = (kind: RailMenu['kind'], id: string) => (event: MouseEvent) => {
    event.preventDefault();
    openOverlay('serverRailMenu', { kind, id, x: event.clientX, y: event.clientY });
  };

  const pill = (server: Server) => (
    <button
      type="button"
      key={server.id}
      className={zone === 'server' && server.id === activeServerId ? 'server-pill is-active' : 'server-pill'}
      title={cutLine(server.name)}
      data-server-id={server.id}
      onClick={() => {
        const store = useAppStore.getState();
        store.setActiveServerId(server.id);
        store.setActiveZone('server');
      }}
      onContextMenu={openMenu('server', server.id)}
    >
      <ServerFace server={server} upper />
      <Badge badge={badges[server.id]} />
      <PillName title={cutLine(server.name)} badge={badges[server.id]} />
    </button>
  );

  const folderView = (folder: ServerFolder) => {
    const members = folderServers(folder, servers);
    const total = members.reduce(
      (sum, s) => ({
        mentions: sum.mentions + badges[s.id].mentions,
        unread: sum.unread + (badges[s.id].unread ? 1 : 0),
      }),
      { mentions: 0, unread: 0 },
    );
    return (
      <div key={folder.id} className="server-folder" data-folder-id={folder.id}>
        <button
          type="button"
          className="server-pill folder-pill"
          style={{ background: `${folder.color}33`, color: folder.color }}
          title={`${folder.name} — ${members.length} серв.`}
          onClick={() => toggleFolderCollapsed(folder.id)}
          onContextMenu={openMenu('folder', folder.id)}
        >
          {folder.collapsed ? (
            <>
              <span className="folder-stack">
                {members.slice(0, 4).map((s) => (
                  <span key={s.id} aria-hidden="true">
                    <ServerFace server={s} upper={false} />
                  </span>
                ))}
              </span>
              <Badge badge={total} />
            </>
          ) : (
            <FolderOpen size={20} aria-hidden="true" />
          )}
          <PillName title={`${folder.name} — ${members.length} серв.`} badge={folder.collapsed ? total : NO_BADGE} />
        </button>
        {!folder.collapsed && (
          <div className="server-folder-members" style={{ borderColor: folder.color }}>
            {members.map(pill)}
          </div>
        )}
      </div>
    );
  };

  // Servers keep the list's order; a folder stands where its first listed server would.
  const drawn = new Set<string>();
  const entries = servers.map((server) => {
    const folder = folderOfServer(folders, server.id);
    if (!folder) return pill(server);
    if (drawn.has(folder.id)) return null;
    drawn.add(folder.id);
    return folderView(folder);
  });

  return (
    <nav className="server-rail" aria-label="Серверы">
      <IconButton
        className={zone === 'home' ? 'server-pill brand-pill is-active' : 'server-pill brand-pill'}
        label="Домой"
        onClick={() => setZone('home')}
      >
        <BrandLockup compact />
      </IconButton>
      {updatePill}
      {entries}
      <IconButton
        className={zone === 'discover' ? 'server-pill action-pill is-active' : 'server-pill action-pill'}
        label="Обзор серверов"
        onClick={() => setZone('discover')}
      >
        <Compass size={20} />
      </IconButton>
      <IconButton className="server-pill action-pill" label="Поиск каналов и серверов" onClick={onOpenQuickSwitcher}>
        <Search size={20} />
      </IconButton>
      <IconButton
        className="server-pill action-pill"
        label="Создать сервер"
        onClick={() => openOverlay('createServer')}
      >
        <Plus size={20} />
      </IconButton>

      {menu && <ServerRailMenu menu={menu} />}
      {renaming && (
        <PromptDialog
          title="Название папки"
          label="Как назвать папку серверов"
          initialValue={renaming.name}
          maxLength={FOLDER_NAME_LIMIT}
          submitLabel="Сохранить"
          isValid={(value) => value !== renaming.name.trim()}
          onClose={() => closeOverlay('folderRename')}
          onSubmit={async (value) => renameFolder(renaming.id, value)}
        />
      )}
      {creating && (
        <PromptDialog
          icon={<Plus size={24} />}
          title="Создать сервер"
          label="Название сервера"
          maxLength={SERVER_NAME_LIMIT}
          submitLabel="Создать"
          onClose={() => closeOverlay('createServer')}
          onSubmit={createServerPlain}
        />
      )}
    </nav>
  );
}
