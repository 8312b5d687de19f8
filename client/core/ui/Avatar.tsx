import type { CSSProperties } from 'react';
import { mediaUrl } from '../safeUrl';

export interface AvatarProps {
  url?: string | null;
  frameUrl?: string | null;
  name?: string | null;
  size: number;
  status?: string | null;
  className?: string;
}

export function Avatar({ url, frameUrl, name, size, status, className }: AvatarProps) {
  const image = mediaUrl(url);
  const frame = mediaUrl(frameUrl);
  const initial = (name ?? '').trim().charAt(0).toUpperCase() || '?';
  const style: CSSProperties = {
    width: size,
    height: size,
    fontSize: Math.round(size * 0.42),
  };
  const overhang = Math.round(size * 0.13);
  const dot = Math.max(8, Math.round(size * 0.28));
  return (
    <div className={className ? `zv-avatar ${className}` : 'zv-avatar'} style={style}>
      {image ? (
        <img className="zv-avatar-img" src={image} alt={name ?? ''} loading="lazy" />
      ) : (
        <div className="zv-avatar-fallback">{initial}</div>
      )}
      {frame && (
        <img
          className="zv-avatar-frame"
          src={frame}
          alt=""
          aria-hidden="true"
          style={{
            position: 'absolute',
            top: -overhang,
            left: -overhang,
            width: size + 2 * overhang,
            height: size + 2 * overhang,
          }}
        />
      )}
      {status && <span className={`zv-avatar-dot status-dot is-${status}`} style={{ width: dot, height: dot }} />}
    </div>
  );
}
