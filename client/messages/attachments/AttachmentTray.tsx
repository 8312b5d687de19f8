/** The files attached to the message being written, with their upload state, spoiler mark and remove button. */
import { File as FileIcon, X } from 'lucide-react';
import { shownFileName } from '../../core/fileNames';
import { attachmentUrl, isUploading } from './attachmentRecords';
import { removePendingAttachment, toggleAttachmentSpoiler } from './attachments';
import { useComposerStore } from '../composer/composerState';
import { IconButton } from '../../core/ui/IconButton';

export function AttachmentTray() {
  const files = useComposerStore((s) => s.files);
  if (files.length === 0) return null;
  return (
    <div className="attachment-tray" role="list" aria-label="Вложения">
      {files.map((file) => {
        const uploading = isUploading(file);
        const state = file.uploadError ? ' is-failed' : uploading ? ' is-uploading' : '';
        const thumbnail = file.type.startsWith('image/') ? attachmentUrl(file.url) : null;
        return (
          <div
            key={file.id}
            role="listitem"
            className={`attachment-chip${state}`}
            title={file.uploadError ?? undefined}
            data-attachment-id={file.id}
          >
            {thumbnail ? (
              <img src={thumbnail} alt="" width={32} height={32} />
            ) : (
              <FileIcon size={18} aria-hidden="true" />
            )}
            <span>{shownFileName(file.name)}</span>
            {file.uploadError ? (
              <span className="attachment-state is-error">ошибка</span>
            ) : (
              uploading && <span className="attachment-state">загрузка…</span>
            )}
            <IconButton
              className={file.spoiler ? 'is-active' : undefined}
              label={file.spoiler ? 'Убрать спойлер' : 'Пометить как спойлер'}
              aria-pressed={file.spoiler}
              onClick={() => toggleAttachmentSpoiler(file.id)}
            >
              ||
            </IconButton>
            <IconButton label="Убрать файл" onClick={() => removePendingAttachment(file.id)}>
              <X size={14} />
            </IconButton>
          </div>
        );
      })}
    </div>
  );
}
