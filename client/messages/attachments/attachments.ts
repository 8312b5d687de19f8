/**
 * The composer's tray: files join it from the chooser, a drop or a paste, and each uploads at once,
 * so that sending only names stored files.
 */
import { api, errorText } from '../../core/api';
import { randomId } from '../../core/ids';
import { useAppStore } from '../../core/store';
import { createFileUrl, pastedFileName, releaseFileUrl, TRAY_LIMIT, type PendingAttachment } from './attachmentRecords';
import { useComposerStore } from '../composer/composerState';

export const UPLOAD_FAILED = 'не удалось загрузить';
export const NO_SESSION = 'нет сессии — войдите заново';

function updateRecord(id: string, patch: Partial<PendingAttachment>): void {
  const files = useComposerStore.getState().files;
  // A record removed meanwhile is not recreated.
  if (!files.some((f) => f.id === id)) return;
  useComposerStore.setState({ files: files.map((f) => (f.id === id ? { ...f, ...patch } : f)) });
}

async function upload(token: string, serverId: string | null, record: PendingAttachment, file: File) {
  try {
    const uploadedUrl = await api.uploadImage(token, file, serverId);
    updateRecord(record.id, { uploadedUrl });
  } catch (error) {
    updateRecord(record.id, { uploadError: errorText(error, UPLOAD_FAILED) });
  }
}

/** Adds files up to the tray's limit and uploads those that joined; the rest are ignored. */
export function addAttachments(files: readonly File[]): void {
  const offered = files.slice(0, TRAY_LIMIT).map((file) => ({
    file,
    record: {
      id: randomId(),
      name: file.name,
      size: file.size,
      type: file.type,
      url: '',
      spoiler: false,
      uploadedUrl: null,
      uploadError: null,
    } as PendingAttachment,
  }));
  const tray = useComposerStore.getState().files;
  const joined = offered.slice(0, Math.max(0, TRAY_LIMIT - tray.length));
  if (joined.length === 0) return;
  const { session, activeServerId } = useAppStore.getState();
  const token = session?.accessToken;
  for (const entry of joined) {
    entry.record.url = createFileUrl(entry.file);
    // Without a session nothing can upload; the chip says so instead of spinning for ever.
    if (!token) entry.record.uploadError = NO_SESSION;
  }
  useComposerStore.setState({ files: [...tray, ...joined.map((e) => e.record)] });
  if (token) for (const { record, file } of joined) void upload(token, activeServerId, record, file);
}

/** A paste with files adds them (a screenshot gets a dated name); the text paste is suppressed then. */
export function pastedFiles(items: readonly File[], now: Date = new Date()): File[] {
  return items.map((file) => {
    const name = pastedFileName(file.name, now);
    return name === file.name ? file : new File([file], name, { type: file.type, lastModified: file.lastModified });
  });
}

export function removePendingAttachment(id: string): void {
  const files = useComposerStore.getState().files;
  const gone = files.find((f) => f.id === id);
  if (!gone) return;
  releaseFileUrl(gone.url);
  useComposerStore.setState({ files: files.filter((f) => f.id !== id) });
}

export function toggleAttachmentSpoiler(id: string): void {
  const files = useComposerStore.getState().files;
  useComposerStore.setState({ files: files.map((f) => (f.id === id ? { ...f, spoiler: !f.spoiler } : f)) });
}
