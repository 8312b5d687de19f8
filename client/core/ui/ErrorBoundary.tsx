/**
 * Where a view that throws stops: in its place a short line with a way on (draw the view again,
 * close an overlay, or reload the page), while the rest of the window keeps working. Around each
 * zone and overlay of the layout, each lazily drawn view, and the root.
 */
import { Component, type ErrorInfo, type ReactNode } from 'react';

export const VIEW_FAILED = 'Не удалось показать эту часть окна.';

/** The log line of a view's failure: where and what kind of error, never its message (it may quote data). */
export function reportViewError(where: string, error: unknown): void {
  const kind = error instanceof Error ? error.name : typeof error;
  console.error(`[view] ${where} failed: ${kind}`);
}

interface Props {
  /** What the log calls the view: a zone, an overlay. */
  name: string;
  children?: ReactNode;
  /** An overlay's way on besides drawing it again: closing it. */
  onClose?: () => void;
}

interface State {
  failed: boolean;
}

/**
 * A view that could not be drawn (its chunk did not come, or it threw): the text, a try again, and
 * closing an overlay or reloading the page. `fixed` keeps it in sight wherever the view was drawn.
 */
export function ViewFailure({
  text,
  onRetry,
  onClose,
  reload = false,
  fixed = onClose !== undefined,
}: {
  text: string;
  onRetry: () => void;
  onClose?: () => void;
  reload?: boolean;
  fixed?: boolean;
}) {
  return (
    <div className={`notice is-error view-error${fixed ? ' is-overlay' : ''}`} role="alert">
      <p>{text}</p>
      <button type="button" className="ghost-button" onClick={onRetry}>
        Повторить
      </button>
      {onClose && (
        <button type="button" className="ghost-button" onClick={onClose}>
          Закрыть
        </button>
      )}
      {reload && !onClose && (
        <button type="button" className="ghost-button" onClick={() => window.location.reload()}>
          Перезагрузить страницу
        </button>
      )}
    </div>
  );
}

export class ErrorBoundary extends Component<Props, State> {
  override state: State = { failed: false };

  static getDerivedStateFromError(): State {
    return { failed: true };
  }

  override componentDidCatch(error: unknown, _info: ErrorInfo): void {
    reportViewError(this.props.name, error);
  }

  override render(): ReactNode {
    if (!this.state.failed) return this.props.children;
    return (
      <ViewFailure
        text={VIEW_FAILED}
        onRetry={() => this.setState({ failed: false })}
        onClose={this.props.onClose}
        reload
      />
    );
  }
}
