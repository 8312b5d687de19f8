import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { createFileUrl, type PendingAttachment } from './attachmentRecords';
import { AttachmentGrid } from './AttachmentGrid';
import { AttachmentTray } from './AttachmentTray';
import { resetComposer, useComposerStore } from '../composer/composerState';
import type { AttachmentView } from '../../core/records';

const view = (id: string, type: string, extra: Partial<AttachmentView> = {}): AttachmentView => ({
  id,
  name: `${id}.bin`,
  size: 1536,
  type,
  url: `https://cdn.example/${id}`,
  spoiler: false,
  ...extra,
});

afterEach(cleanup);

describe('AttachmentGrid', () => {
  it('draws nothing for an empty list', () => {
    const { container } = render(<AttachmentGrid attachments={[]} />);
    expect(container.innerHTML).toBe('');
  });

  it('draws each kind by its type: image, video, audio and a download link for the rest', () => {
    const { container } = render(
      <AttachmentGrid
        attachments={[view('i', 'image/png'), view('v', 'video/mp4'), view('a', 'audio/ogg'), view('f', '')]}
      />,
    );
    const grid = container.querySelector('.attachment-grid')!;
    expect(grid.getAttribute('aria-label')).toBe('Вложения сообщения');
    expect([...grid.children].map((c) => c.className)).toEqual([
      'attachment-image',
      'attachment-media',
      'attachment-audio',
      'attachment-file',
    ]);
    expect(grid.querySelector('img')!.getAttribute('alt')).toBe('i.bin');
    expect(grid.querySelector('video')).toMatchObject({ preload: 'metadata', controls: true });
    expect(grid.querySelector('audio')).toMatchObject({ preload: 'metadata', controls: true });
    const file = grid.querySelector<HTMLAnchorElement>('.attachment-file')!;
    expect(file.textContent).toBe('f.bin1.5 KB');
    expect(file.getAttribute('href')).toBe('https://cdn.example/f');
    expect(file.getAttribute('download')).toBe('f.bin');
    // Never in place of the app: a new browsing context, without the opener.
    expect(file.getAttribute('target')).toBe('_blank');
    expect(file.getAttribute('rel')).toBe('noopener noreferrer');
    // A player the web view cannot decode still leaves the name, the size and a link.
    for (const media of grid.querySelectorAll('.attachment-media, .attachment-audio')) {
      expect(media.querySelector('a')!.getAttribute('target')).toBe('_blank');
      expect(media.textContent).toContain('1.5 KB');
    }
  });

  it('shows and saves every kind under its name without bidi controls', () => {
    const named = (id: string, type: string): AttachmentView => ({ ...view(id, type), name: `\u202E${id}gpj.exe` });
    const { container } = render(
      <AttachmentGrid
        attachments={[named('i', 'image/png'), named('v', 'video/mp4'), named('a', 'audio/ogg'), named('f', '')]}
      />,
    );
    expect(container.textContent).not.toMatch(/[\u202A-\u202E\u2066-\u2069]/);
    expect(container.querySelector('img')!.getAttribute('alt')).toBe('igpj.exe');
    expect([...container.querySelectorAll('[download]')].map((a) => a.getAttribute('download'))).toEqual([
      'vgpj.exe',
      'agpj.exe',
      'fgpj.exe',
    ]);
  });

  it.each(['javascript:alert(1)', 'data:image/png;base64,AAAA', '/relative.png', 'blob:https://other.example/1'])(
    'shows an address %j as plain text only',
    (url) => {
      const { container } = render(
        <AttachmentGrid
          attachments={['image/png', 'video/mp4', 'audio/ogg', 'text/plain'].map((t, i) => view(`x${i}`, t, { url }))}
        />,
      );
      expect(container.querySelectorAll('img, video, audio, a, [href], [src]')).toHaveLength(0);
      expect(container.textContent).toContain('x0.bin');
      expect(container.textContent).toContain('x3.bin');
    },
  );

  it('draws the user’s own unsent files from their local address', () => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:own/9');
    const url = createFileUrl(new Blob(['x']));
    render(<AttachmentGrid attachments={[view('own', 'image/png', { url })]} />);
    expect(screen.getByAltText('own.bin').getAttribute('src')).toBe('blob:own/9');
    vi.restoreAllMocks();
  });

  it('a covered image uncovers on the first click and opens the viewer on the second', () => {
    const open = vi.fn();
    const image = view('i', 'image/png', { spoiler: true });
    render(<AttachmentGrid attachments={[image]} onOpenImage={open} />);
    const button = screen.getByRole('button');
    expect(button.className).toBe('attachment-image is-spoiler');
    expect(button.textContent).toContain('Спойлер');
    fireEvent.click(button);
    expect(open).not.toHaveBeenCalled();
    expect(button.className).toBe('attachment-image');
    fireEvent.click(button);
    expect(open).toHaveBeenCalledWith(image);
  });

  it('covers a video’s controls and an audio’s player until revealed', () => {
    const { container } = render(
      <AttachmentGrid
        attachments={[view('v', 'video/webm', { spoiler: true }), view('a', 'audio/mpeg', { spoiler: true })]}
      />,
    );
    expect(container.querySelector('video')!.controls).toBe(false);
    expect(container.querySelector('audio')).toBeNull();
    const [videoCover, audioCover] = screen.getAllByRole('button', { name: 'Спойлер' });
    fireEvent.click(audioCover);
    expect(container.querySelector('audio')).not.toBeNull();
    expect(container.querySelector('video')!.controls).toBe(false);
    fireEvent.click(videoCover);
    expect(container.querySelector('video')!.controls).toBe(true);
    expect(container.querySelectorAll('.is-spoiler')).toHaveLength(0);
  });

  it('names a covered file "Спойлер-файл" but lets it download at once', () => {
    const { container } = render(<AttachmentGrid attachments={[view('f', 'application/pdf', { spoiler: true })]} />);
    const link = container.querySelector<HTMLAnchorElement>('a.attachment-file.is-spoiler')!;
    expect(link.textContent).toBe('Спойлер-файл1.5 KB');
    expect(link.getAttribute('href')).toBe('https://cdn.example/f');
  });

  it('starts covered again when the row is shown again', () => {
    const image = [view('i', 'image/png', { spoiler: true })];
    const first = render(<AttachmentGrid attachments={image} />);
    fireEvent.click(screen.getByRole('button'));
    first.unmount();
    render(<AttachmentGrid attachments={image} />);
    expect(screen.getByRole('button').className).toBe('attachment-image is-spoiler');
  });
});

describe('AttachmentTray', () => {
  const pending = (id: string, extra: Partial<PendingAttachment>): PendingAttachment => ({
    ...view(id, 'text/plain'),
    uploadedUrl: null,
    uploadError: null,
    ...extra,
  });
  beforeEach(() => resetComposer());

  it('shows nothing while empty', () => {
    const { container } = render(<AttachmentTray />);
    expect(container.innerHTML).toBe('');
  });

  it('shows a name without its bidi controls and keeps the name it sends', () => {
    useComposerStore.setState({ files: [pending('x', { name: '\u202Egpj.exe' })] });
    const { container } = render(<AttachmentTray />);
    expect(container.querySelector('.attachment-chip span')!.textContent).toBe('gpj.exe');
    expect(useComposerStore.getState().files[0].name).toBe('\u202Egpj.exe');
  });

  it('shows each file’s state and spoiler mark; removing and marking act on that file', () => {
    useComposerStore.setState({
      files: [
        pending('up', {}),
        pending('bad', { uploadError: 'HTTP 413' }),
        pending('ok', { uploadedUrl: 'https://cdn.example/ok', spoiler: true }),
      ],
    });
    const { container } = render(<AttachmentTray />);
    expect(container.querySelector('.attachment-tray')!.getAttribute('aria-label')).toBe('Вложения');
    const chips = [...container.querySelectorAll('.attachment-chip')];
    expect(chips.map((c) => c.className)).toEqual([
      'attachment-chip is-uploading',
      'attachment-chip is-failed',
      'attachment-chip',
    ]);
    expect(chips.map((c) => c.querySelector('.attachment-state')?.textContent ?? null)).toEqual([
      'загрузка…',
      'ошибка',
      null,
    ]);
    expect(chips[1].getAttribute('title')).toBe('HTTP 413');
    expect(chips[2].querySelector('button.is-active')!.getAttribute('title')).toBe('Убрать спойлер');

    fireEvent.click(chips[0].querySelector('[title="Пометить как спойлер"]')!);
    fireEvent.click(chips[1].querySelector('[title="Убрать файл"]')!);
    expect(useComposerStore.getState().files.map((f) => [f.id, f.spoiler])).toEqual([
      ['up', true],
      ['ok', true],
    ]);
  });

  it('shows a thumbnail for an image only', () => {
    vi.spyOn(URL, 'createObjectURL').mockReturnValue('blob:own/thumb');
    const url = createFileUrl(new Blob(['x']));
    useComposerStore.setState({
      files: [pending('pic', { type: 'image/png', url }), pending('doc', { type: 'application/pdf', url })],
    });
    const { container } = render(<AttachmentTray />);
    expect([...container.querySelectorAll('.attachment-chip img')].map((i) => i.getAttribute('src'))).toEqual([
      'blob:own/thumb',
    ]);
    vi.restoreAllMocks();
  });
});
