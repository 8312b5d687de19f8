import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { ContextMenu, contextMenuPosition, keepMenuInside, type ContextMenuEntry } from './ContextMenu';
import { openMenuByKey } from './menuKey';
import { ImageUploadField, imageFileProblem } from './ImageUploadField';
import { PromptDialog } from './PromptDialog';
import { TwoStepButton } from './TwoStepButton';
import { deferred } from '../testing/fakeFetch';

afterEach(cleanup);

describe('ContextMenu', () => {
  const viewport = { width: 1200, height: 800 };

  it.each([
    ['near the bottom-right corner', 1190, 790, 3, { top: 800 - 34 * 3 - 16, left: 1200 - 232 }],
    ['near the top-left corner', 2, 3, 3, { top: 8, left: 8 }],
    ['in the middle', 400, 300, 2, { top: 300, left: 400 }],
    ['with more entries than fit', 500, 100, 40, { top: 8, left: 500 }],
  ])('is placed inside the window %s', (_name, x, y, entries, expected) => {
    expect(contextMenuPosition(x, y, entries, viewport)).toEqual(expected);
  });

  it.each([
    [
      'a wide menu at the right edge moves left',
      { top: 300, left: 1200 - 232 },
      { width: 290, height: 200 },
      { top: 300, left: 1200 - 290 - 8 },
    ],
    [
      'a tall menu at the bottom moves up',
      { top: 700, left: 100 },
      { width: 220, height: 300 },
      { top: 800 - 300 - 8, left: 100 },
    ],
    ['a menu that fits stays', { top: 300, left: 400 }, { width: 220, height: 200 }, { top: 300, left: 400 }],
    [
      'a menu wider than the window keeps its left edge inside',
      { top: 8, left: 500 },
      { width: 1400, height: 100 },
      { top: 8, left: 8 },
    ],
  ])('once drawn, %s', (_name, at, size, expected) => {
    expect(keepMenuInside(at, size, viewport)).toEqual(expected);
  });

  function openMenu(items?: ContextMenuEntry[]) {
    const onClose = vi.fn();
    const onSelect = vi.fn();
    const entries: ContextMenuEntry[] = items ?? [
      { label: 'Копировать', onSelect },
      { separator: true },
      { label: 'Удалить', onSelect, danger: true },
      { label: 'Нельзя', onSelect, disabled: true },
    ];
    render(
      <div>
        <div data-testid="outside" style={{ overflow: 'auto' }} />
        <ContextMenu x={10} y={10} items={entries} onClose={onClose} />
      </div>,
    );
    return { onClose, onSelect };
  }

  it('draws items, separators and danger items at the end of the body', () => {
    openMenu();
    const menu = screen.getByRole('menu');
    expect(menu.parentElement).toBe(document.body);
    expect([...menu.children].map((c) => c.className)).toEqual([
      'context-menu-item',
      'context-menu-sep',
      'context-menu-item is-danger',
      'context-menu-item',
    ]);
    expect((screen.getByRole('menuitem', { name: 'Нельзя' }) as HTMLButtonElement).disabled).toBe(true);
  });

  it('runs the action and then closes', () => {
    const order: string[] = [];
    const onClose = vi.fn(() => order.push('close'));
    render(
      <ContextMenu x={0} y={0} items={[{ label: 'A', onSelect: () => order.push('select') }]} onClose={onClose} />,
    );
    fireEvent.click(screen.getByRole('menuitem', { name: 'A' }));
    expect(order).toEqual(['select', 'close']);
  });

  it.each([
    ['a press outside', () => fireEvent.mouseDown(screen.getByTestId('outside'))],
    ['Escape', () => fireEvent.keyDown(document, { key: 'Escape' })],
    ['a resize', () => fireEvent(window, new Event('resize'))],
    ['a scroll of any element', () => fireEvent.scroll(screen.getByTestId('outside'))],
  ])('closes on %s', (_name, act) => {
    const { onClose } = openMenu();
    act();
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it('closes on the scroll of what it was opened on, not of a list elsewhere', () => {
    const list = document.createElement('div');
    const row = list.appendChild(document.createElement('div'));
    const header = document.createElement('header');
    document.body.append(list, header);
    const onClose = vi.fn();
    // jsdom lays nothing out: the point names the header.
    Object.defineProperty(document, 'elementFromPoint', { configurable: true, value: () => header });
    render(<ContextMenu x={10} y={10} items={[{ label: 'A', onSelect: () => {} }]} onClose={onClose} />);
    fireEvent.scroll(row);
    fireEvent.scroll(list);
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.scroll(document);
    expect(onClose).toHaveBeenCalledTimes(1);
    list.remove();
    header.remove();
    delete (document as { elementFromPoint?: unknown }).elementFromPoint;
  });

  it('stays open on a press inside it', () => {
    const { onClose } = openMenu();
    fireEvent.mouseDown(screen.getByRole('menu'));
    expect(onClose).not.toHaveBeenCalled();
  });

  const item = (name: string) => screen.getByRole('menuitem', { name });
  const press = (key: string) => fireEvent.keyDown(document.activeElement!, { key });

  it.each([
    ['ArrowDown moves to the next enabled item', ['ArrowDown'], 'Удалить'],
    ['ArrowDown at the last enabled item goes round to the first', ['ArrowDown', 'ArrowDown'], 'Копировать'],
    ['ArrowUp at the first goes round to the last', ['ArrowUp'], 'Удалить'],
    ['End goes to the last, Home back to the first', ['End', 'Home'], 'Копировать'],
    ['Tab stays in the menu', ['Tab', 'Tab'], 'Копировать'],
  ])('by keyboard from its first item: %s', (_name, keys, focused) => {
    openMenu();
    expect(document.activeElement).toBe(item('Копировать'));
    for (const key of keys) press(key);
    expect(document.activeElement).toBe(item(focused));
  });

  it.each([
    ['the context-menu key', 'button', { key: 'ContextMenu' }, true],
    ['Shift+F10', 'button', { key: 'F10', shiftKey: true }, true],
    ['F10 alone', 'button', { key: 'F10' }, false],
    ['Shift+F10 in a text field, whose menu is the browser’s', 'input', { key: 'F10', shiftKey: true }, false],
  ])('%s asks the focused element for its menu: %s', async (_name, tag, keys, asks) => {
    const asked = vi.fn();
    render(tag === 'input' ? <input onContextMenu={asked} /> : <button onContextMenu={asked}>Канал</button>);
    const target = document.querySelector<HTMLElement>(tag)!;
    target.focus();
    window.addEventListener('keydown', openMenuByKey);
    fireEvent.keyDown(target, keys);
    window.removeEventListener('keydown', openMenuByKey);
    // The asking comes with the menu's chunk.
    await vi.waitFor(() => expect(asked).toHaveBeenCalledTimes(asks ? 1 : 0));
    expect(asked).toHaveBeenCalledTimes(asks ? 1 : 0);
  });

  it('gives the focus back to what it was opened from when it closes', () => {
    function Row() {
      const [open, setOpen] = useState(false);
      return (
        <>
          <article tabIndex={0} onContextMenu={() => setOpen(true)}>
            Строка
          </article>
          {open && (
            <ContextMenu x={0} y={0} items={[{ label: 'A', onSelect: () => {} }]} onClose={() => setOpen(false)} />
          )}
        </>
      );
    }
    render(<Row />);
    const row = screen.getByText('Строка');
    row.focus();
    fireEvent.contextMenu(row);
    expect(document.activeElement).toBe(item('A'));
    fireEvent.keyDown(document, { key: 'Escape' });
    expect(screen.queryByRole('menu')).toBeNull();
    expect(document.activeElement).toBe(row);
  });
});

describe('PromptDialog', () => {
  const submitButton = () => document.querySelector('button[type=submit]') as HTMLButtonElement;
  const input = () => screen.getByLabelText('Название') as HTMLInputElement;

  it.each([
    ['spaces only', '   ', {}, true],
    ['spaces when empty is allowed', '   ', { allowEmpty: true }, false],
    ['the old name after trimming', '  общий ', { isValid: (v: string) => v !== 'общий' }, true],
    ['a new name', 'новый', { isValid: (v: string) => v !== 'общий' }, false],
  ])('with %s the submit button is disabled: %s', (_name, value, props, disabled) => {
    render(
      <PromptDialog
        title="Переименовать"
        label="Название"
        onClose={() => undefined}
        onSubmit={async () => undefined}
        {...props}
      />,
    );
    fireEvent.change(input(), { target: { value } });
    expect(submitButton().disabled).toBe(disabled);
  });

  it('submits the trimmed value, shows progress and closes on success', async () => {
    const done = deferred();
    const onSubmit = vi.fn(() => done.promise);
    const onClose = vi.fn();
    render(<PromptDialog title="T" label="Название" initialValue="  x  " onClose={onClose} onSubmit={onSubmit} />);
    fireEvent.submit(document.querySelector('form')!);
    expect(onSubmit).toHaveBeenCalledWith('x');
    expect(submitButton().textContent).toBe('Сохранение...');
    expect(submitButton().disabled).toBe(true);
    await act(async () => done.resolve());
    expect(onClose).toHaveBeenCalledTimes(1);
  });

  it.each([
    ['its message', new Error('Имя занято'), 'Имя занято'],
    ['the fallback', new Error(''), 'Не удалось сохранить'],
  ])('shows %s on failure and stays open with the value', async (_name, failure, text) => {
    const onClose = vi.fn();
    render(
      <PromptDialog
        title="T"
        label="Название"
        initialValue="abc"
        onClose={onClose}
        onSubmit={() => Promise.reject(failure)}
      />,
    );
    fireEvent.click(submitButton());
    await waitFor(() => expect(document.querySelector('.notice.is-error')?.textContent).toBe(text));
    expect(onClose).not.toHaveBeenCalled();
    expect(input().value).toBe('abc');
    expect(submitButton().textContent).toBe('Сохранить');
  });

  it('closes from the backdrop and the close button, not from a click inside', () => {
    const onClose = vi.fn();
    render(<PromptDialog title="T" label="Название" onClose={onClose} onSubmit={async () => undefined} />);
    fireEvent.click(input());
    expect(onClose).not.toHaveBeenCalled();
    fireEvent.click(screen.getByTitle('Закрыть'));
    fireEvent.click(document.querySelector('.welcome-dialog-backdrop')!);
    expect(onClose).toHaveBeenCalledTimes(2);
  });

  it('uses a text area for multi-line values', () => {
    render(
      <PromptDialog
        title="T"
        label="Название"
        multiline
        maxLength={1024}
        onClose={() => undefined}
        onSubmit={async () => undefined}
      />,
    );
    expect(input().tagName).toBe('TEXTAREA');
    expect(input().maxLength).toBe(1024);
  });
});

describe('ImageUploadField', () => {
  const MB = 1_048_576;

  it.each([
    [{ type: 'image/png', size: 4 * MB }, 'avatar', null],
    [{ type: 'image/png', size: 4 * MB + 1 }, 'avatar', 'Файл слишком большой — максимум до 4 МБ'],
    [{ type: 'image/svg+xml', size: 10 }, 'avatar', null],
    [{ type: 'application/pdf', size: 10 }, 'icon', 'Только изображения (PNG, JPEG, WEBP, GIF)'],
    [{ type: '', size: 10 }, 'icon', 'Только изображения (PNG, JPEG, WEBP, GIF)'],
    [{ type: 'image/jpeg', size: 8 * MB }, 'cover', null],
    [{ type: 'image/jpeg', size: 6 * MB + 1 }, 'banner', 'Файл слишком большой — максимум до 6 МБ'],
  ] as const)('%j as %s: %j', (file, kind, problem) => {
    expect(imageFileProblem(file, kind)).toBe(problem);
  });

  const pick = (file: File) =>
    fireEvent.change(screen.getByTestId('image-upload-input-avatar'), { target: { files: [file] } });

  function field(value = '', onUpload = vi.fn(async () => 'https://cdn.example/new.png')) {
    const onChange = vi.fn();
    const view = render(
      <ImageUploadField kind="avatar" value={value} label="Аватар" onUpload={onUpload} onChange={onChange} />,
    );
    return { onChange, onUpload, view };
  }

  it('shows the hint and the empty preview', () => {
    const { view } = field();
    expect(view.container.querySelector('.image-upload-hint')?.textContent).toBe(
      'Рекомендуем 256×256, до 4 МБ. PNG, JPEG, WEBP, GIF.',
    );
    expect(view.container.querySelector('.image-upload-preview')?.className).toBe('image-upload-preview shape-circle');
    expect(screen.getByRole('button', { name: 'Загрузить' })).toBeTruthy();
    expect(view.container.querySelector('.image-upload-clear')).toBeNull();
  });

  it('uploads a picked image, is busy meanwhile and reports the address', async () => {
    const done = deferred<string>();
    const { onChange, onUpload } = field(
      '',
      vi.fn(() => done.promise),
    );
    pick(new File(['x'], 'a.png', { type: 'image/png' }));
    expect(onUpload).toHaveBeenCalledTimes(1);
    expect((screen.getByRole('button', { name: 'Загрузка…' }) as HTMLButtonElement).disabled).toBe(true);
    await act(async () => done.resolve('https://cdn.example/a.png'));
    expect(onChange).toHaveBeenCalledWith('https://cdn.example/a.png');
    expect(screen.getByRole('button', { name: 'Загрузить' })).toBeTruthy();
  });

  it('refuses a file that is not an image without uploading', () => {
    const { onUpload, view } = field();
    pick(new File(['x'], 'a.pdf', { type: 'application/pdf' }));
    expect(onUpload).not.toHaveBeenCalled();
    expect(view.container.querySelector('.image-upload-error')?.textContent).toBe(
      'Только изображения (PNG, JPEG, WEBP, GIF)',
    );
  });

  it('shows a failed upload and starts again when the same file is picked again', async () => {
    const onUpload = vi.fn().mockRejectedValueOnce(new Error('')).mockResolvedValueOnce('https://cdn.example/b.png');
    const { onChange, view } = field('', onUpload);
    const file = new File(['x'], 'b.png', { type: 'image/png' });
    pick(file);
    await waitFor(() =>
      expect(view.container.querySelector('.image-upload-error')?.textContent).toBe('Не удалось загрузить изображение'),
    );
    pick(file);
    await waitFor(() => expect(onChange).toHaveBeenCalledWith('https://cdn.example/b.png'));
    expect(onUpload).toHaveBeenCalledTimes(2);
    expect(view.container.querySelector('.image-upload-error')).toBeNull();
  });

  it('offers replace and remove with a value; remove passes empty text', () => {
    const { onChange, onUpload, view } = field('https://cdn.example/a.png');
    expect(view.container.querySelector('.image-upload-preview img')?.getAttribute('src')).toBe(
      'https://cdn.example/a.png',
    );
    expect(screen.getByRole('button', { name: 'Заменить' })).toBeTruthy();
    fireEvent.click(screen.getByRole('button', { name: 'Убрать' }));
    expect(onChange).toHaveBeenCalledWith('');
    expect(onUpload).not.toHaveBeenCalled();
  });
});

describe('TwoStepButton', () => {
  it('arms on the first click and acts on the second', () => {
    const onConfirm = vi.fn();
    render(<TwoStepButton label="Удалить канал" confirmLabel="Точно удалить?" onConfirm={onConfirm} />);
    fireEvent.click(screen.getByRole('button', { name: 'Удалить канал' }));
    expect(onConfirm).not.toHaveBeenCalled();
    const armed = screen.getByRole('button', { name: 'Точно удалить?' });
    expect(armed.className).toBe('danger-button');
    fireEvent.click(armed);
    expect(onConfirm).toHaveBeenCalledTimes(1);
  });
});
