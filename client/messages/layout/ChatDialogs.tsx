/** The shortcuts dialog and the image viewer, over the window. */
import { Keyboard, X } from 'lucide-react';
import { shownFileName } from '../../core/fileNames';
import { httpUrl } from '../../core/safeUrl';
import { DialogTitleRow } from '../../servers/DialogFrame';
import { closeImageViewer, closeShortcuts, shortcutRows, useOverlayStore } from './globalKeys';

const stop = (event: { stopPropagation: () => void }) => event.stopPropagation();

export function ShortcutsDialog() {
  const open = useOverlayStore((s) => s.shortcutsOpen);
  if (!open) return null;
  return (
    <div className="welcome-dialog-backdrop" onClick={closeShortcuts}>
      <div className="welcome-dialog shortcuts-dialog" role="dialog" aria-label="Горячие клавиши" onClick={stop}>
        <DialogTitleRow icon={<Keyboard size={24} />} title="Горячие клавиши" onClose={closeShortcuts} />
        <ul className="shortcuts-list">
          {shortcutRows.map(([keys, description]) => (
            <li key={keys}>
              <kbd>{keys}</kbd>
              <span>{description}</span>
            </li>
          ))}
        </ul>
      </div>
    </div>
  );
}

/** One image over the window; only an http(s) address is drawn. */
export function ImageViewer() {
  const image = useOverlayStore((s) => s.image);
  const url = httpUrl(image?.url);
  if (!image || !url) return null;
  return (
    <div className="gallery-backdrop" onClick={closeImageViewer}>
      <figure className="gallery-viewer" onClick={stop}>
        <button type="button" className="icon-button" title="Закрыть" aria-label="Закрыть" onClick={closeImageViewer}>
          <X size={18} />
        </button>
        <img src={url} alt={shownFileName(image.name)} />
        <figcaption>{shownFileName(image.name)}</figcaption>
      </figure>
    </div>
  );
}
