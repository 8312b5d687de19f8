/** A button shown as an icon: its one label is both its tooltip and its accessible name. */
import type { ButtonHTMLAttributes } from 'react';
// The icon by its own module: the what's-new page reaches it without the whole set.
import X from 'lucide-react/icons/x';

export interface IconButtonProps extends Omit<ButtonHTMLAttributes<HTMLButtonElement>, 'title' | 'aria-label'> {
  label: string;
}

export function IconButton({ label, type = 'button', children, ...rest }: IconButtonProps) {
  return (
    <button type={type} title={label} aria-label={label} {...rest}>
      {children}
    </button>
  );
}

/** The cross that closes a dialog, an overlay or a panel. */
export function CloseButton({
  className = 'icon-button',
  size = 18,
  onClick,
}: {
  className?: string;
  size?: number;
  onClick: () => void;
}) {
  return (
    <IconButton label="Закрыть" className={className} onClick={onClick}>
      <X size={size} />
    </IconButton>
  );
}
