// The shell's updater: a check that finds a newer version, and its download and install. An update
// is a handle (a resource id) on the native side; only the latest check's handle is kept there.
import { invoke } from './core';

interface UpdateRecord {
  rid: number;
  currentVersion: string;
  version: string;
  date?: string;
  body?: string;
  rawJson?: unknown;
}

export class Update {
  readonly rid: number;
  readonly currentVersion: string;
  readonly version: string;
  readonly date: string;
  readonly body: string;
  readonly rawJson: unknown;

  constructor(record: UpdateRecord) {
    this.rid = record.rid;
    this.currentVersion = record.currentVersion;
    this.version = record.version;
    this.date = record.date ?? '';
    this.body = record.body ?? '';
    this.rawJson = record.rawJson;
  }

  /** Fetches the package; its bytes stay with the handle until installed. */
  download(): Promise<void> {
    return invoke<void>('plugin:updater|download', { rid: this.rid });
  }

  /** Verifies the downloaded package and installs it; resolves once the new version is in place. */
  install(): Promise<void> {
    return invoke<void>('plugin:updater|install', { rid: this.rid });
  }

  downloadAndInstall(): Promise<void> {
    return invoke<void>('plugin:updater|download_and_install', { rid: this.rid });
  }

  close(): Promise<void> {
    return invoke<void>('plugin:resources|close', { rid: this.rid });
  }
}

function isUpdateRecord(value: unknown): value is UpdateRecord {
  if (!value || typeof value !== 'object') return false;
  const v = value as Record<string, unknown>;
  return typeof v.rid === 'number' && typeof v.version === 'string' && typeof v.currentVersion === 'string';
}

/** Null when the manifest names no newer version; rejects with the shell's error text. */
export async function check(): Promise<Update | null> {
  const answer = await invoke<unknown>('plugin:updater|check');
  return isUpdateRecord(answer) ? new Update(answer) : null;
}

export const checkForUpdate = check;
export const downloadAndInstallUpdate = (update: Update): Promise<void> => update.downloadAndInstall();
