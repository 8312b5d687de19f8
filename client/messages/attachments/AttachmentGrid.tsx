/**
 * A message's files under its text: images, players for video and sound, download links for the rest,
 * each behind a spoiler cover when marked. Addresses become images, players or links only when they
 * are http(s) or the user's own unsent files; anything else shows as plain text. Links open in a new
 * browsing context (the system browser inside the shell), never in place of the app.
 */
import { File as FileIcon } from 'lucide-react';
import { useState, type ReactNode } from 'react';
import { shownFileName } from '../../core/fileNames';
import { attachmentUrl, formatFileSize } from './attachmentRecords';
import type { AttachmentView } from '../../core/records';

export interface AttachmentGridProps {
  attachments: readonly AttachmentView[];
  /** Opens an image in the image viewer. */
  onOpenImage?: (attachment: AttachmentView) => void;
}

function FileLink({ file, url, children }: { file: AttachmentView; url: string | null; children: ReactNode }) {
  if (!url) return <span>{children}</span>;
  return (
    <a href={url} download={shownFileName(file.name)} target="_blank" rel="noopener noreferrer">
      {children}
    </a>
  );
}

export function AttachmentGrid({ attachments, onOpenImage }: AttachmentGridProps) {
  const [revealed, setRevealed] = useState<ReadonlySet<string>>(() => new Set());
  if (attachments.length === 0) return null;
  const reveal = (id: string) => setRevealed((set) => new Set(set).add(id));

  return (
    <div className="attachment-grid" role="group" aria-label="Вложения сообщения">
      {attachments.map((file) => {
        const covered = file.spoiler && !revealed.has(file.id);
        const spoiler = covered ? ' is-spoiler' : '';
        const url = attachmentUrl(file.url);
        const size = formatFileSize(file.size);
        const name = shownFileName(file.name);

        if (file.type.startsWith('image/') && url) {
          return (
            <button
              key={file.id}
              type="button"
              className={`attachment-image${spoiler}`}
              onClick={() => (covered ? reveal(file.id) : onOpenImage?.(file))}
            >
              <img src={url} alt={name} loading="lazy" />
              {covered && <strong>Спойлер</strong>}
              <span>{name}</span>
            </button>
          );
        }
        if (file.type.startsWith('video/') && url) {
          return (
            <div key={file.id} className={`attachment-media${spoiler}`}>
              <video src={url} preload="metadata" controls={!covered} />
              {covered && (
                <button type="button" onClick={() => reveal(file.id)}>
                  Спойлер
                </button>
              )}
              {/* A player the web view cannot decode still leaves the name, size and link. */}
              <FileLink file={file} url={url}>
                {name}
              </FileLink>
              <span>{size}</span>
            </div>
          );
        }
        if (file.type.startsWith('audio/') && url) {
          return (
            <div key={file.id} className={`attachment-audio${spoiler}`}>
              {covered ? (
                <button type="button" onClick={() => reveal(file.id)}>
                  Спойлер
                </button>
              ) : (
                <audio src={url} preload="metadata" controls />
              )}
              <FileLink file={file} url={url}>
                {name}
              </FileLink>
              <span>{size}</span>
            </div>
          );
        }
        // Other files, and media whose address may not be drawn, as a link (or plain text).
        const body = (
          <>
            <FileIcon size={18} aria-hidden="true" />
            <span>{covered ? 'Спойлер-файл' : name}</span>
            <span>{size}</span>
          </>
        );
        return url ? (
          <a
            key={file.id}
            className={`attachment-file${spoiler}`}
            href={url}
            download={name}
            target="_blank"
            rel="noopener noreferrer"
          >
            {body}
          </a>
        ) : (
          <div key={file.id} className={`attachment-file${spoiler}`}>
            {body}
          </div>
        );
      })}
    </div>
  );
}
