/** Files in the composer's tray, the entries a send names them by, and how sizes and kinds read. */
import { formatDateTime } from '../../core/format';
import { httpUrl } from '../../core/safeUrl';
import type { Attachment, AttachmentView, OutgoingAttachment } from '../../core/records';

/** One file in the tray. It is uploading while it has neither an address nor an error. */
export interface PendingAttachment extends AttachmentView {
  /** The stored file's address once the upload succeeded. */
  uploadedUrl: string | null;
  /** The upload's error text once it failed. */
  uploadError: string | null;
}

export const TRAY_LIMIT = 10;

export const isUploading = (record: PendingAttachment): boolean => !record.uploadedUrl && !record.uploadError;

export function attachmentKind(type: string): NonNullable<Attachment['kind']> {
  if (type.startsWith('image/')) return 'image';
  if (type.startsWith('video/')) return 'video';
  if (type.startsWith('audio/')) return 'audio';
  return 'file';
}

/** The entry of the send request; the spoiler mark has no field there. */
export function toAttachmentPayload(record: PendingAttachment): OutgoingAttachment {
  return {
    file_name: record.name,
    content_type: record.type || 'application/octet-stream',
    size_bytes: Math.max(1, record.size),
    storage_url: record.uploadedUrl ?? '',
    kind: attachmentKind(record.type),
  };
}

export function formatFileSize(bytes: number): string {
  if (bytes < 1024) return `${bytes} B`;
  if (bytes < 1_048_576) return `${(bytes / 1024).toFixed(1)} KB`;
  return `${(bytes / 1_048_576).toFixed(1)} MB`;
}

/** A pasted screenshot comes without a name of its own, or as "image.png": it gets the moment's. */
export function pastedFileName(name: string, now: Date): string {
  if (name !== '' && name !== 'image.png') return name;
  return `Снимок ${formatDateTime(now)}.png`;
}

// Object addresses this page made for the user's own files: the only `blob:` addresses drawn.
const ownObjectUrls = new Set<string>();

export function createFileUrl(file: Blob): string {
  if (typeof URL.createObjectURL !== 'function') return '';
  const url = URL.createObjectURL(file);
  ownObjectUrls.add(url);
  return url;
}

export function releaseFileUrl(url: string): void {
  if (!ownObjectUrls.delete(url)) return;
  if (typeof URL.revokeObjectURL === 'function') URL.revokeObjectURL(url);
}

/** The address an attachment may be drawn or linked from: http(s), or one of the user's own files. */
export function attachmentUrl(url: string | null | undefined): string | null {
  if (url && ownObjectUrls.has(url)) return url;
  return httpUrl(url);
}
