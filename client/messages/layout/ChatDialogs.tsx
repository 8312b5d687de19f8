/** The shortcuts dialog and the image viewer, over the window. */
import { Keyboard } from 'lucide-react';
import { shownFileName } from '../../core/fileNames';
import { httpUrl } from '../../core/safeUrl';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { Modal } from '../../core/ui/Modal';
import { CloseButton } from '../../core/ui/IconButton';
import { closeImageViewer, closeShortcuts } from './globalKeys';
import { useOverlay } from '../../core/overlays';

// The rows stay in this chunk, out of the page's first load.
export const shortcutRows: ReadonlyArray<readonly [keys: string, description: string]> = [
  ['Ctrl + K', 'Быстрый переход по серверам и каналам'],
  ['Ctrl + /', 'Показать эту шпаргалку'],
  ['Enter', 'Отправить сообщение'],
  ['Tab', 'Принять подсказку эмодзи (:имя:)'],
  ['Esc', 'Закрыть меню, диалог или поиск'],
  ['ПКМ по сообщению', 'Контекстное меню сообщения'],
  ['@silent текст', 'Отправить без уведомления получателю'],
  ['# / ## / ###', 'Заголовки в сообщении'],
  ['-# текст', 'Подтекст (мелкий шрифт)'],
  ['||спойлер||', 'Скрытый текст'],
];

export function ShortcutsDialog() {
  const open = useOverlay('shortcuts') !== undefined;
  if (!open) return null;
  return (
    <DialogFrame
      as="div"
      kind="shortcuts-dialog"
      icon={<Keyboard size={24} />}
      title="Горячие клавиши"
      onClose={closeShortcuts}
    >
      <ul className="shortcuts-list">
        {shortcutRows.map(([keys, description]) => (
          <li key={keys}>
            <kbd>{keys}</kbd>
            <span>{description}</span>
          </li>
        ))}
      </ul>
    </DialogFrame>
  );
}

/** One image over the window; only an http(s) address is drawn. */
export function ImageViewer() {
  const image = useOverlay('imageViewer');
  const url = httpUrl(image?.url);
  if (!image || !url) return null;
  return (
    <Modal
      backdrop="gallery-backdrop"
      as="figure"
      className="gallery-viewer"
      label={shownFileName(image.name)}
      onClose={closeImageViewer}
    >
      <CloseButton onClick={closeImageViewer} />
      <img src={url} alt={shownFileName(image.name)} />
      <figcaption>{shownFileName(image.name)}</figcaption>
    </Modal>
  );
}
