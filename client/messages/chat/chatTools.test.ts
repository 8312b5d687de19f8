import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { openServerChannels } from '../../core/testing/openChannels';
import { readStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import { cleanFileNamePart, EXPORT_TYPE, exportChannel, exportFileName, exportText } from './channelExport';
import { slowmodeLabel, toggleFocusMode, zoomChat, ZOOM_STEP } from './chatTools';
import { CHAT_ZOOM_KEY, FOCUS_MODE_KEY, useLayoutStore } from '../layout/layout';
import { message } from '../testing/records';
import { useChannelMessagesStore } from '../list/channelMessages';

describe('zoomChat', () => {
  it.each([
    [1.25, +1, 1.25, '1.25'],
    [0.85, -1, 0.85, '0.85'],
    [0.85, +1, 0.9, '0.9'],
    [0.95, +1, 1, '1'],
    [1.2, +1, 1.25, '1.25'],
  ])('%s with %i step gives %s, stored as %j', (from, direction, to, stored) => {
    useLayoutStore.setState({ chatZoom: from });
    zoomChat(direction * ZOOM_STEP);
    expect(useLayoutStore.getState().chatZoom).toBe(to);
    expect(readStorage(CHAT_ZOOM_KEY)).toBe(stored);
  });

  it('takes eight steps from 0.85 to 1.25 without drifting', () => {
    useLayoutStore.setState({ chatZoom: 0.85 });
    const seen = Array.from({ length: 9 }, () => {
      zoomChat(ZOOM_STEP);
      return useLayoutStore.getState().chatZoom;
    });
    expect(seen).toEqual([0.9, 0.95, 1, 1.05, 1.1, 1.15, 1.2, 1.25, 1.25]);
  });

  it('flips focus mode and stores it as 1 or 0', () => {
    useLayoutStore.setState({ focusMode: false });
    toggleFocusMode();
    expect(readStorage(FOCUS_MODE_KEY)).toBe('1');
    toggleFocusMode();
    expect([useLayoutStore.getState().focusMode, readStorage(FOCUS_MODE_KEY)]).toEqual([false, '0']);
  });
});

it.each([
  [5400, '2ч'],
  [3600, '1ч'],
  [90, '2м'],
  [60, '1м'],
  [30, '30с'],
])('slow mode of %i s reads %s', (seconds, label) => {
  expect(slowmodeLabel(seconds)).toBe(label);
});

const blobText = (blob: Blob) =>
  new Promise<string>((resolve) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.readAsText(blob);
  });

describe('the export', () => {
  const now = new Date('2026-07-01T09:30:00Z');
  const user = { id: 'me', username: 'demo' };
  const messages = [
    message('m1', { author_id: 'me', content: 'привет **всем**', created_at: '2026-07-01T09:00:00Z' }),
    message('m2', { author_id: 'u-2', content: '<@me> ответ', created_at: '2026-07-01T12:00:00+03:00' }),
  ];

  it('writes the head, then one block per message with an empty line between them', () => {
    expect(exportText('general', messages, user, now)).toBe(
      '# general\n\nExported from Zorvant on 2026-07-01T09:30:00.000Z\n\n' +
        '## demo - 2026-07-01T09:00:00.000Z\n\nпривет **всем**\n' +
        '\n' +
        '## u-2 - 2026-07-01T09:00:00.000Z\n\n<@me> ответ\n',
    );
    expect(exportText('general', [], user, now)).toBe(
      '# general\n\nExported from Zorvant on 2026-07-01T09:30:00.000Z\n\n',
    );
  });

  it.each([
    ['general', 'zorvant-general-2026-07-01.md'],
    ['../../x', 'zorvant-____x-2026-07-01.md'],
    ['a/b\\c', 'zorvant-a_b_c-2026-07-01.md'],
    ['tab\there\u0000', 'zorvant-tabhere-2026-07-01.md'],
    ['точки...', 'zorvant-точки_-2026-07-01.md'],
    ['пробел . ', 'zorvant-пробел-2026-07-01.md'],
    ['\u202Edm.exe', 'zorvant-dm.exe-2026-07-01.md'],
  ])('names the file of %j %j', (name, file) => {
    expect(exportFileName(name, now)).toBe(file);
    expect(cleanFileNamePart(name)).not.toMatch(/[/\\]|\.\./);
  });

  describe('download', () => {
    beforeEach(() => {
      vi.useFakeTimers();
      vi.setSystemTime(now);
    });
    afterEach(() => vi.useRealTimers());

    it('downloads the Markdown through an object address that it releases after the click', async () => {
      const blobs: Blob[] = [];
      const create = vi.fn((blob: Blob) => (blobs.push(blob), 'blob:app://localhost/1'));
      const revoke = vi.fn();
      Object.assign(URL, { createObjectURL: create, revokeObjectURL: revoke });
      const clicked: string[] = [];
      const click = vi.spyOn(HTMLAnchorElement.prototype, 'click').mockImplementation(function (
        this: HTMLAnchorElement,
      ) {
        clicked.push(`${this.download} ${this.href}`);
      });
      openServerChannels('general');
      useAppStore.setState({ activeChannelId: 'general', user: user as never });
      useChannelMessagesStore.setState({ messages });
      exportChannel();
      expect(clicked).toEqual(['zorvant-general-2026-07-01.md blob:app://localhost/1']);
      expect(blobs[0].type).toBe(EXPORT_TYPE);
      expect(revoke).not.toHaveBeenCalled();
      vi.runAllTimers();
      expect(revoke).toHaveBeenCalledWith('blob:app://localhost/1');
      vi.useRealTimers();
      expect(await blobText(blobs[0])).toBe(exportText('general', messages, user, now));
      click.mockRestore();
    });

    it('does nothing without an open channel', () => {
      const create = vi.fn();
      Object.assign(URL, { createObjectURL: create });
      useAppStore.setState({ activeChannelId: null });
      exportChannel();
      expect(create).not.toHaveBeenCalled();
    });
  });
});
