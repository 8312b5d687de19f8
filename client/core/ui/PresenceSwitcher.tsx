import type { PresenceStatus } from '../records';
import { IconButton } from './IconButton';

export interface PresenceSwitcherProps {
  value: PresenceStatus;
  onChange: (status: PresenceStatus) => void;
  /** Inside a menu the four are its radio items. */
  inMenu?: boolean;
}

export const presenceChoices: ReadonlyArray<{ status: PresenceStatus; label: string }> = [
  { status: 'online', label: 'Онлайн' },
  { status: 'idle', label: 'Отошел' },
  { status: 'dnd', label: 'Не беспокоить' },
  { status: 'offline', label: 'Невидимый' },
];

/** The one status choice of the client: four dots, the label as tooltip. */
export function PresenceSwitcher({ value, onChange, inMenu = false }: PresenceSwitcherProps) {
  return (
    <div className="presence-switcher" role="group" aria-label="Статус пользователя">
      {presenceChoices.map(({ status, label }) => (
        <IconButton
          key={status}
          className={status === value ? 'is-active' : undefined}
          label={label}
          role={inMenu ? 'menuitemradio' : undefined}
          aria-checked={inMenu ? status === value : undefined}
          aria-pressed={inMenu ? undefined : status === value}
          onClick={() => onChange(status)}
        >
          <span className={`status-dot is-${status}`} aria-hidden="true" />
        </IconButton>
      ))}
    </div>
  );
}
