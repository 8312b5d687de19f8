import type { KeyboardEvent, MouseEvent } from 'react';
import { mediaUrl } from '../safeUrl';

export interface ServerTagChipProps {
  tag?: string | null;
  iconUrl?: string | null;
  serverId?: string | null;
  onOpen?: (serverId: string) => void;
}

export function ServerTagChip({ tag, iconUrl, serverId, onOpen }: ServerTagChipProps) {
  if (!tag) return null;
  const icon = mediaUrl(iconUrl);
  const content = (
    <>
      {icon && <img className="server-tag-icon" src={icon} alt="" aria-hidden="true" />}
      <span className="server-tag-text">{tag}</span>
    </>
  );
  if (!serverId || !onOpen) {
    return (
      <span className="server-tag" title={`Тег сервера: ${tag}`}>
        {content}
      </span>
    );
  }
  // The chip sits inside clickable rows; its own press must not reach them.
  const open = (event: MouseEvent) => {
    event.stopPropagation();
    onOpen(serverId);
  };
  const key = (event: KeyboardEvent) => {
    if (event.key !== 'Enter' && event.key !== ' ') return;
    event.preventDefault();
    event.stopPropagation();
    onOpen(serverId);
  };
  return (
    <span
      className="server-tag is-link"
      role="button"
      tabIndex={0}
      title={`Перейти на сервер: ${tag}`}
      onClick={open}
      onKeyDown={key}
    >
      {content}
    </span>
  );
}
