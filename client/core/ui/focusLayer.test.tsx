import { cleanup, fireEvent, render, screen } from '@testing-library/react';
import { useRef, useState, type ReactNode } from 'react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { initialFocus, openLayerCount, tabbables, useFocusLayer } from './focusLayer';
import { focusHome } from './focusHome';
import { Modal } from './Modal';
import { DialogFrame } from './DialogFrame';

afterEach(() => {
  vi.useRealTimers();
  cleanup();
  document.body.innerHTML = '';
});

function fragment(html: string): HTMLElement {
  const root = document.createElement('div');
  root.innerHTML = html;
  document.body.append(root);
  return root;
}

describe('where a layer puts the focus', () => {
  it.each([
    ['the first field, past the controls before it', '<button>x</button><input type="checkbox"><input id="t">', 't'],
    ['a text area or a select count as fields', '<button>x</button><select id="t"></select><textarea></textarea>', 't'],
    ['without a field, the first control', '<p>Текст</p><button disabled>a</button><a id="t" href="#">b</a>', 't'],
    ['a hidden control is passed over', '<div hidden><input></div><button id="t">b</button>', 't'],
    ['nothing to focus: the layer itself', '<p>Текст</p><button tabindex="-1">a</button>', null],
  ])('%s', (_case, html, id) => {
    const root = fragment(html);
    expect(initialFocus(root)).toBe(id ? document.getElementById(id) : root);
  });

  it('lists what Tab reaches in document order, leaving out disabled, hidden and -1 controls', () => {
    const root = fragment(
      '<button id="a">a</button><input disabled><span tabindex="0" id="b"></span><button tabindex="-1">c</button>' +
        '<input type="hidden"><textarea id="c"></textarea>',
    );
    expect(tabbables(root).map((el) => el.id)).toEqual(['a', 'b', 'c']);
  });
});

/** A dialog and the button that opens it; `inner` goes into the dialog. */
function Opener({ inner, label = 'Открыть' }: { inner?: ReactNode; label?: string }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" onClick={() => setOpen(true)}>
        {label}
      </button>
      <input aria-label="Сзади" />
      {open && (
        <Modal backdrop="b" label="Окно" onClose={() => setOpen(false)}>
          <input aria-label="Поле" />
          <button type="button">Средняя</button>
          <button type="button" onClick={() => setOpen(false)}>
            Закрыть
          </button>
          {inner}
        </Modal>
      )}
    </>
  );
}

const open = (label = 'Открыть') => {
  const button = screen.getByRole('button', { name: label });
  button.focus();
  fireEvent.click(button);
  return button;
};
const tab = (shift = false) =>
  fireEvent.keyDown(document.activeElement ?? document.body, { key: 'Tab', shiftKey: shift });

describe('a dialog owns the focus', () => {
  it('takes it on opening, keeps Tab inside and gives it back to its opener', () => {
    render(<Opener />);
    const opener = open();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Поле' }));
    screen.getByRole('button', { name: 'Закрыть' }).focus();
    tab();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Поле' }));
    tab(true);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Закрыть' }));
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(document.activeElement).toBe(opener);
    expect(openLayerCount()).toBe(0);
  });

  it('brings back focus that lands behind it, so text typed for it stays in it', () => {
    render(<Opener />);
    open();
    screen.getByRole('button', { name: 'Средняя' }).focus();
    screen.getByRole('textbox', { name: 'Сзади' }).focus();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Средняя' }));
  });

  it('goes back into the dialog on Tab after a click beside it left the focus on the page', () => {
    render(<Opener />);
    open();
    (document.activeElement as HTMLElement).blur();
    tab();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Поле' }));
  });

  it('keeps the control the dialog focused itself', () => {
    render(<Opener inner={<button autoFocus>Да</button>} />);
    open();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Да' }));
  });

  it('hands the focus down to the dialog below when one over it closes', () => {
    function Inner() {
      const [shown, setShown] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setShown(true)}>
            Ещё окно
          </button>
          {shown && (
            <Modal backdrop="b" label="Второе" onClose={() => setShown(false)}>
              <button type="button" onClick={() => setShown(false)}>
                Готово
              </button>
            </Modal>
          )}
        </>
      );
    }
    render(<Opener inner={<Inner />} />);
    open();
    const second = open('Ещё окно');
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Готово' }));
    // Only the top dialog holds the focus.
    screen.getByRole('textbox', { name: 'Поле' }).focus();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Готово' }));
    fireEvent.click(screen.getByRole('button', { name: 'Готово' }));
    expect(document.activeElement).toBe(second);
    expect(openLayerCount()).toBe(1);
  });

  it('leaves the focus where an action moved it', () => {
    function Moving() {
      const [shown, setShown] = useState(true);
      return (
        <>
          <input aria-label="Поле ответа" />
          {shown && <Released onDone={() => setShown(false)} />}
        </>
      );
    }
    function Released({ onDone }: { onDone: () => void }) {
      const ref = useRef<HTMLDivElement>(null);
      const release = useFocusLayer(ref);
      return (
        <div ref={ref}>
          <button
            type="button"
            onClick={() => {
              release();
              screen.getByRole('textbox', { name: 'Поле ответа' }).focus();
              onDone();
            }}
          >
            Ответить
          </button>
        </div>
      );
    }
    render(<Moving />);
    fireEvent.click(screen.getByRole('button', { name: 'Ответить' }));
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Поле ответа' }));
  });

  it('goes to the composer when the opener is gone', async () => {
    vi.useFakeTimers();
    function Gone() {
      const [opener, setOpener] = useState(true);
      const [shown, setShown] = useState(false);
      return (
        <>
          <input aria-label="Композер" data-focus-home />
          {opener && (
            <button type="button" onClick={() => setShown(true)}>
              Открыть
            </button>
          )}
          {shown && (
            <Modal backdrop="b" label="Окно" onClose={() => setShown(false)}>
              <button type="button" onClick={() => setOpener(false)}>
                Убрать
              </button>
              <button type="button" onClick={() => setShown(false)}>
                Закрыть
              </button>
            </Modal>
          )}
        </>
      );
    }
    render(<Gone />);
    open();
    fireEvent.click(screen.getByRole('button', { name: 'Убрать' }));
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    // The closed layer looks for a twin of the opener for a few frames first.
    await vi.advanceTimersByTimeAsync(1_000);
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Композер' }));
  });

  it('goes to the twin of an opener whose view was drawn again while the overlay was open', async () => {
    vi.useFakeTimers();
    // A zone overlay: while it is open the view that opened it is not drawn.
    function Zone() {
      const [overlay, setOverlay] = useState(false);
      return overlay ? (
        <Modal backdrop="b" label="Задания">
          <button type="button" onClick={() => setOverlay(false)}>
            Закрыть
          </button>
        </Modal>
      ) : (
        <nav>
          <input aria-label="Композер" data-focus-home />
          <button type="button" onClick={() => setOverlay(true)}>
            Задания
          </button>
        </nav>
      );
    }
    render(<Zone />);
    open('Задания');
    fireEvent.click(screen.getByRole('button', { name: 'Закрыть' }));
    await vi.advanceTimersByTimeAsync(0);
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Задания' }));
  });

  it('as a menu that does not trap, lets the focus go and still gives it back', () => {
    function Menu() {
      const ref = useRef<HTMLDivElement>(null);
      useFocusLayer(ref, { trap: false, first: 'control' });
      return (
        <div ref={ref}>
          <input aria-label="Поле меню" />
          <button type="button">Пункт</button>
        </div>
      );
    }
    function Bar() {
      const [shown, setShown] = useState(false);
      return (
        <>
          <button type="button" onClick={() => setShown((s) => !s)}>
            Меню
          </button>
          <input aria-label="Сзади" />
          {shown && <Menu />}
        </>
      );
    }
    render(<Bar />);
    const opener = open('Меню');
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Поле меню' }));
    screen.getByRole('textbox', { name: 'Сзади' }).focus();
    expect(document.activeElement).toBe(screen.getByRole('textbox', { name: 'Сзади' }));
    screen.getByRole('button', { name: 'Пункт' }).focus();
    fireEvent.click(opener);
    expect(document.activeElement).toBe(opener);
  });
});

describe('every dialog is a named modal dialog', () => {
  it.each([
    [
      'a form',
      <DialogFrame key="f" icon={null} title="Новый канал" onClose={() => undefined}>
        <input />
      </DialogFrame>,
      'dialog',
    ],
    [
      'a panel',
      <DialogFrame key="d" as="div" icon={null} title="Роли" onClose={() => undefined}>
        <p />
      </DialogFrame>,
      'dialog',
    ],
    [
      'a question',
      <DialogFrame key="q" as="div" role="alertdialog" icon={null} title="Вступить?" onClose={() => undefined}>
        <p />
      </DialogFrame>,
      'alertdialog',
    ],
    [
      'an overlay',
      <Modal key="m" backdrop="b" as="section" label="Настройки">
        <p />
      </Modal>,
      'dialog',
    ],
  ] as const)('%s', (_case, view, role) => {
    render(view);
    const dialog = screen.getByRole(role);
    expect(dialog.getAttribute('aria-modal')).toBe('true');
    expect(dialog.getAttribute('aria-label')).toBeTruthy();
  });
});

describe('focusHome', () => {
  it('focuses the enabled composer and says whether there was one', () => {
    fragment('<input data-focus-home disabled><input id="on" data-focus-home>');
    expect(focusHome()).toBe(true);
    expect(document.activeElement?.id).toBe('on');
    document.body.innerHTML = '';
    expect(focusHome()).toBe(false);
  });
});
