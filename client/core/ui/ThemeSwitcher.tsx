import { Moon, Sun } from 'lucide-react';
import type { ThemeMode } from '../records';
import { IconButton } from './IconButton';

export interface ThemeSwitcherProps {
  value: ThemeMode;
  onChange: (mode: ThemeMode) => void;
}

const choices: { mode: ThemeMode; label: string; icon: typeof Moon }[] = [
  { mode: 'dark', label: 'Темная тема', icon: Moon },
  { mode: 'light', label: 'Светлая тема', icon: Sun },
];

/** The one theme choice of the client. */
export function ThemeSwitcher({ value, onChange }: ThemeSwitcherProps) {
  return (
    <div className="theme-switcher" role="group" aria-label="Тема оформления">
      {choices.map(({ mode, label, icon: Icon }) => (
        <IconButton
          key={mode}
          className={mode === value ? 'is-active' : undefined}
          label={label}
          aria-pressed={mode === value}
          onClick={() => onChange(mode)}
        >
          <Icon size={15} aria-hidden="true" />
        </IconButton>
      ))}
    </div>
  );
}
