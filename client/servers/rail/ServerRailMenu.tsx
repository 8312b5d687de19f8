/** The rail's menu of a server or a folder, a chunk of its own: it is drawn on a right click. */
import { ContextMenu, type ContextMenuEntry } from '../../core/ui/ContextMenu';
import { closeOverlay, openOverlay } from '../../core/overlays';
import {
  createFolder,
  dissolveFolder,
  folderOfServer,
  moveServerToFolder,
  recolorFolder,
  removeServerFromFolder,
  toggleFolderCollapsed,
  useFolderStore,
  type ServerFolder,
} from './folders';

export type RailMenu =
  { kind: 'server'; id: string; x: number; y: number } | { kind: 'folder'; id: string; x: number; y: number };

function railMenuItems(menu: RailMenu, folders: ServerFolder[]): ContextMenuEntry[] {
  if (menu.kind === 'server') {
    const inFolder = folderOfServer(folders, menu.id);
    const items: ContextMenuEntry[] = [
      inFolder
        ? { label: 'Убрать из папки', onSelect: () => removeServerFromFolder(menu.id) }
        : { label: 'Новая папка', onSelect: () => createFolder(menu.id) },
    ];
    for (const folder of folders) {
      if (folder.serverIds.includes(menu.id)) continue;
      items.push({ label: `В папку: ${folder.name}`, onSelect: () => moveServerToFolder(menu.id, folder.id) });
    }
    return items;
  }
  const folder = folders.find((f) => f.id === menu.id);
  if (!folder) return [];
  return [
    { label: 'Переименовать папку', onSelect: () => openOverlay('folderRename', folder) },
    { label: 'Сменить цвет', onSelect: () => recolorFolder(folder.id) },
    { label: 'Свернуть / развернуть', onSelect: () => toggleFolderCollapsed(folder.id) },
    { separator: true },
    { label: 'Расформировать папку', danger: true, onSelect: () => dissolveFolder(folder.id) },
  ];
}

export function ServerRailMenu({ menu }: { menu: RailMenu }) {
  const folders = useFolderStore((s) => s.folders);
  return (
    <ContextMenu
      x={menu.x}
      y={menu.y}
      items={railMenuItems(menu, folders)}
      onClose={() => closeOverlay('serverRailMenu')}
    />
  );
}
