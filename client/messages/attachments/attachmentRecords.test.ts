import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  attachmentKind,
  attachmentUrl,
  createFileUrl,
  formatFileSize,
  pastedFileName,
  releaseFileUrl,
  toAttachmentPayload,
  type PendingAttachment,
} from './attachmentRecords';

const record = (extra: Partial<PendingAttachment>): PendingAttachment => ({
  id: 'r1',
  name: 'a.bin',
  size: 10,
  type: '',
  url: 'blob:local',
  spoiler: false,
  uploadedUrl: 'http://127.0.0.1:8808/media/x/file.bin',
  uploadError: null,
  ...extra,
});

describe('toAttachmentPayload', () => {
  it.each<[string, Partial<PendingAttachment>, object]>([
    [
      'an image keeps its type and kind',
      { name: 'кот.png', type: 'image/png', size: 2048 },
      { file_name: 'кот.png', content_type: 'image/png', size_bytes: 2048, kind: 'image' },
    ],
    [
      'an empty type is sent as octet-stream, kind file',
      { type: '' },
      { content_type: 'application/octet-stream', kind: 'file' },
    ],
    ['a zero-byte file is sent as one byte', { size: 0 }, { size_bytes: 1 }],
    ['video', { type: 'video/webm' }, { kind: 'video' }],
    ['audio', { type: 'audio/ogg' }, { kind: 'audio' }],
    ['a PDF is a file', { type: 'application/pdf' }, { kind: 'file', content_type: 'application/pdf' }],
    ['no address yet sends an empty one', { uploadedUrl: null }, { storage_url: '' }],
    [
      'the spoiler mark has no field',
      { spoiler: true },
      {
        file_name: 'a.bin',
        content_type: 'application/octet-stream',
        size_bytes: 10,
        storage_url: 'http://127.0.0.1:8808/media/x/file.bin',
        kind: 'file',
      },
    ],
  ])('%s', (_, extra, expected) => {
    const payload = toAttachmentPayload(record(extra));
    expect(payload).toMatchObject(expected);
    expect(Object.keys(payload).sort()).toEqual(['content_type', 'file_name', 'kind', 'size_bytes', 'storage_url']);
  });
});

describe('formatFileSize', () => {
  it.each([
    [0, '0 B'],
    [1023, '1023 B'],
    [1024, '1.0 KB'],
    [1536, '1.5 KB'],
    [1_048_575, '1024.0 KB'],
    [1_048_576, '1.0 MB'],
    [5_767_168, '5.5 MB'],
  ])('%i bytes read %s', (bytes, text) => {
    expect(formatFileSize(bytes)).toBe(text);
  });
});

describe('attachmentKind', () => {
  it.each([
    ['image/gif', 'image'],
    ['video/mp4', 'video'],
    ['audio/mpeg', 'audio'],
    ['text/plain', 'file'],
    ['', 'file'],
    ['imagex/png', 'file'],
  ])('%j is %s', (type, kind) => {
    expect(attachmentKind(type)).toBe(kind);
  });
});

describe('pastedFileName', () => {
  const at = new Date(2025, 11, 14, 14, 5, 9);
  it.each([
    ['image.png', 'Снимок 14.12.2025, 14:05:09.png'],
    ['', 'Снимок 14.12.2025, 14:05:09.png'],
    ['report.pdf', 'report.pdf'],
    ['Image.png', 'Image.png'],
  ])('%j becomes %j', (name, expected) => {
    expect(pastedFileName(name, at)).toBe(expected);
  });
});

describe('attachmentUrl', () => {
  afterEach(() => vi.unstubAllGlobals());

  it.each([
    ['https://cdn.example/a.png', 'https://cdn.example/a.png'],
    ['http://127.0.0.1:8808/media/x/file.png', 'http://127.0.0.1:8808/media/x/file.png'],
    ['javascript:alert(1)', null],
    ['data:text/html,<b>x</b>', null],
    ['/media/x/file.png', null],
    ['blob:https://elsewhere.example/123', null],
    ['', null],
  ])('%j gives %j', (url, expected) => {
    expect(attachmentUrl(url)).toBe(expected);
  });

  it('draws the own files this page made, until they are released', () => {
    let n = 0;
    const revoked: string[] = [];
    vi.stubGlobal(
      'URL',
      Object.assign(URL, { createObjectURL: () => `blob:own/${++n}`, revokeObjectURL: (u: string) => revoked.push(u) }),
    );
    const url = createFileUrl(new Blob(['x']));
    expect(attachmentUrl(url)).toBe(url);
    releaseFileUrl(url);
    expect(revoked).toEqual([url]);
    expect(attachmentUrl(url)).toBeNull();
  });
});
