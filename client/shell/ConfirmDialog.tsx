/** A yes-or-no question over the window; a click beside it answers no. */
export function ConfirmDialog({
  title,
  text,
  confirm,
  onAnswer,
}: {
  title: string;
  text: string;
  confirm: string;
  onAnswer: (yes: boolean) => void;
}) {
  return (
    <div className="welcome-dialog-backdrop" onClick={() => onAnswer(false)}>
      <div className="welcome-dialog" role="dialog" aria-label={title} onClick={(event) => event.stopPropagation()}>
        <div className="welcome-dialog-title">
          <h2>{title}</h2>
        </div>
        <p>{text}</p>
        <div className="welcome-panel-actions">
          <button type="button" className="ghost-button" onClick={() => onAnswer(false)}>
            Отмена
          </button>
          <button type="button" className="primary-button" autoFocus onClick={() => onAnswer(true)}>
            {confirm}
          </button>
        </div>
      </div>
    </div>
  );
}
