/** The announcement that partner quests are coming: a starry background and one card. */
import { Sparkles } from 'lucide-react';
import { useRef, type CSSProperties } from 'react';
import { CloseButton } from '../../core/ui/IconButton';
import { useFocusLayer } from '../../core/ui/focusLayer';

const STARS = Array.from({ length: 24 }, (_, i) => i);

export function QuestsOverlay({ onClose }: { onClose: () => void }) {
  const overlay = useRef<HTMLDivElement>(null);
  useFocusLayer(overlay);
  return (
    <div ref={overlay} className="quests-overlay" role="dialog" aria-modal="true" aria-label="Задания">
      <div className="quests-bg" aria-hidden="true">
        {STARS.map((i) => (
          <span key={i} className="quests-star" style={{ '--i': i } as CSSProperties} />
        ))}
        <span className="quests-orbit quests-orbit-1" />
        <span className="quests-orbit quests-orbit-2" />
      </div>
      <CloseButton className="quests-close" size={20} onClick={onClose} />
      <div className="quests-center">
        <div className="quests-badge">
          <Sparkles size={40} />
        </div>
        <h2>Задания скоро</h2>
        <p>
          Здесь появятся задания от партнёров: посмотреть стрим, попробовать игру, вступить в сервер — и получить
          награду. Всё по желанию, без навязчивости.
        </p>
        <span className="quests-soon-pill">Уже готовим</span>
      </div>
    </div>
  );
}
