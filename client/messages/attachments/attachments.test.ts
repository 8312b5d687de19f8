import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { signOut } from '../../core/session/session';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, flush, routes, type FakeCall, type Reply } from '../../core/testing/fakeFetch';
import { attachmentUrl } from './attachmentRecords';
import {
  addAttachments,
  NO_SESSION,
  pastedFiles,
  removePendingAttachment,
  toggleAttachmentSpoiler,
  UPLOAD_FAILED,
} from './attachments';
import { resetComposer, useComposerStore } from '../composer/composerState';

const files = (n: number, prefix = 'f') =>
  Array.from({ length: n }, (_, i) => new File([`${prefix}${i}`], `${prefix}${i}.txt`, { type: 'text/plain' }));
const tray = () => useComposerStore.getState().files;
const uploaded = (calls: FakeCall[]) => calls.filter((c) => c.path.startsWith('/uploads'));
const stored = (url: string): Reply => ({ json: { url } });

let revoked: string[];

beforeEach(() => {
  useAppStore.setState(initialFields());
  useAppStore.getState().setSession({ accessToken: 't', refreshToken: 'r' });
  useAppStore.getState().setActiveServerId('s1');
  resetComposer();
  let n = 0;
  revoked = [];
  vi.spyOn(URL, 'createObjectURL').mockImplementation(() => `blob:own/${++n}`);
  vi.spyOn(URL, 'revokeObjectURL').mockImplementation((url) => void revoked.push(url));
});
afterEach(() => vi.restoreAllMocks());

describe('addAttachments', () => {
  it('takes the first 10 of 12 files and uploads each at once, for the active server', async () => {
    const { calls } = fakeFetch(() => stored('/media/x/file.bin'));
    addAttachments(files(12));
    expect(tray().map((f) => f.name)).toEqual(files(10).map((f) => f.name));
    expect(tray().every((f) => f.uploadedUrl === null && f.uploadError === null && !f.spoiler)).toBe(true);
    await vi.waitFor(() => expect(tray().every((f) => f.uploadedUrl)).toBe(true));
    expect(uploaded(calls)).toHaveLength(10);
    expect(uploaded(calls)[0]).toMatchObject({ method: 'POST', path: '/uploads?server_id=s1' });
    expect(uploaded(calls)[0].headers).toMatchObject({ 'Content-Type': 'text/plain', Authorization: 'Bearer t' });
    expect(tray()[0].uploadedUrl).toMatch(/^http:\/\/127\.0\.0\.1:\d+\/media\/x\/file\.bin$/);
  });

  it('with 9 attached, adds only the first of 3 more and uploads only that one', async () => {
    const { calls } = fakeFetch(() => stored('/media/x/f'));
    addAttachments(files(9, 'a'));
    await vi.waitFor(() => expect(uploaded(calls)).toHaveLength(9));
    addAttachments(files(3, 'b'));
    await flush();
    expect(
      tray()
        .map((f) => f.name)
        .slice(-2),
    ).toEqual(['a8.txt', 'b0.txt']);
    expect(uploaded(calls)).toHaveLength(10);
    addAttachments(files(1, 'c'));
    expect(tray()).toHaveLength(10);
  });

  it('uploads without a server id when none is active', async () => {
    useAppStore.getState().setActiveServerId(null);
    const { calls } = fakeFetch(() => stored('/media/x/f'));
    addAttachments(files(1));
    await vi.waitFor(() => expect(uploaded(calls)).toHaveLength(1));
    expect(uploaded(calls)[0].path).toBe('/uploads');
  });

  it.each<[string, Reply | (() => Promise<Reply>), string]>([
    ['the service’s message', { status: 413, json: { error: { message: 'Файл больше 25 МБ' } } }, 'Файл больше 25 МБ'],
    ['the status without a message', { status: 500, text: 'oops' }, 'HTTP 500'],
    ['the fallback for a failure without text', { status: 500, json: { error: { message: '' } } }, UPLOAD_FAILED],
  ])('records a failed upload with %s', async (_, reply, error) => {
    fakeFetch(typeof reply === 'function' ? reply : () => reply);
    addAttachments(files(1));
    await vi.waitFor(() => expect(tray()[0].uploadError).toBe(error));
    expect(tray()[0].uploadedUrl).toBeNull();
  });

  it('without a session uploads nothing and says so instead of staying "uploading"', async () => {
    useAppStore.getState().setSession(null);
    const { calls } = fakeFetch(() => stored('/media/x/f'));
    addAttachments(files(2));
    await flush();
    expect(calls).toHaveLength(0);
    expect(tray().map((f) => f.uploadError)).toEqual([NO_SESSION, NO_SESSION]);
  });

  it('keeps own object addresses for the thumbnails, which count as drawable', () => {
    fakeFetch(() => stored('/media/x/f'));
    addAttachments(files(2));
    expect(tray().map((f) => f.url)).toEqual(['blob:own/1', 'blob:own/2']);
    expect(attachmentUrl('blob:own/1')).toBe('blob:own/1');
  });
});

describe('removing and marking', () => {
  it('drops the result of an upload whose file was removed meanwhile, and releases its address', async () => {
    const answers = [deferred<Reply>(), deferred<Reply>()];
    let i = 0;
    fakeFetch(routes({ 'POST /uploads?server_id=s1': () => answers[i++].promise }));
    addAttachments(files(2));
    const [first, second] = tray();
    removePendingAttachment(first.id);
    expect(revoked).toEqual([first.url]);
    expect(attachmentUrl(first.url)).toBeNull();
    answers[0].resolve(stored('/media/1'));
    answers[1].resolve(stored('/media/2'));
    await vi.waitFor(() => expect(tray()[0].uploadedUrl).toMatch(/\/media\/2$/));
    expect(tray().map((f) => f.id)).toEqual([second.id]);
  });

  it('flips the spoiler mark of one file only', () => {
    fakeFetch(() => stored('/media/x/f'));
    addAttachments(files(2));
    toggleAttachmentSpoiler(tray()[1].id);
    expect(tray().map((f) => f.spoiler)).toEqual([false, true]);
    toggleAttachmentSpoiler(tray()[1].id);
    expect(tray()[1].spoiler).toBe(false);
  });

  it('sign-out empties the tray and releases every address', async () => {
    fakeFetch((call) => (call.path === '/auth/logout' ? { status: 204 } : stored('/media/x/f')));
    addAttachments(files(2));
    await signOut();
    expect(tray()).toEqual([]);
    expect(revoked).toEqual(['blob:own/1', 'blob:own/2']);
  });
});

describe('pastedFiles', () => {
  it('renames a screenshot and keeps its type; other files stay as they are', () => {
    const at = new Date(2025, 11, 14, 14, 5, 9);
    const shot = new File(['png'], 'image.png', { type: 'image/png' });
    const report = new File(['pdf'], 'report.pdf', { type: 'application/pdf' });
    const [renamed, kept] = pastedFiles([shot, report], at);
    expect(renamed.name).toBe('Снимок 14.12.2025, 14:05:09.png');
    expect(renamed.type).toBe('image/png');
    expect(renamed.size).toBe(3);
    expect(kept).toBe(report);
  });
});
