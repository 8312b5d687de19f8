/** The sticker picker: a tab per pack (and one of the recent stickers) over a grid of that tab's stickers. */
import { Clock, Sticker as StickerIcon } from 'lucide-react';
import { useMemo, useRef, useState } from 'react';
import { httpUrl } from '../../core/safeUrl';
import { loadRecentStickers } from './recentPicks';
import type { Sticker, StickerPack } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';

export interface StickerPickerProps {
  packs: readonly StickerPack[];
  onPick: (sticker: Sticker) => void;
}

const RECENT_TAB = 'recent';

/** The stored recent ids that name a sticker of a loaded pack, in stored order. */
export function resolveRecentStickers(ids: readonly string[], packs: readonly StickerPack[]): Sticker[] {
  const byId = new Map<string, Sticker>();
  for (const pack of packs)
    for (const sticker of pack.stickers) if (!byId.has(sticker.id)) byId.set(sticker.id, sticker);
  return ids.flatMap((id) => byId.get(id) ?? []);
}

/** Only absolute http(s) addresses are drawn. */
function StickerImage({ url, alt }: { url: string | null | undefined; alt: string }) {
  const src = httpUrl(url);
  return src ? <img src={src} alt={alt} loading="lazy" /> : <StickerIcon size={18} aria-hidden="true" />;
}

function Section({
  head,
  stickers,
  onPick,
}: {
  head: string;
  stickers: readonly Sticker[];
  onPick: StickerPickerProps['onPick'];
}) {
  return (
    <section className="sticker-pack">
      <div className="sticker-pack-head">{head}</div>
      <div className="sticker-grid">
        {stickers.map((sticker) => (
          <IconButton key={sticker.id} className="sticker-item" label={sticker.name} onClick={() => onPick(sticker)}>
            <StickerImage url={sticker.image_url} alt={sticker.name} />
          </IconButton>
        ))}
      </div>
    </section>
  );
}

export function StickerPicker({ packs, onPick }: StickerPickerProps) {
  const recent = useMemo(() => resolveRecentStickers(loadRecentStickers(), packs), [packs]);
  const tabs = [...(recent.length > 0 ? [RECENT_TAB] : []), ...packs.map((p) => p.id)];
  const [chosen, setChosen] = useState<string | undefined>(undefined);
  const panel = useRef<HTMLDivElement>(null);

  if (packs.length === 0) {
    return (
      <div className="sticker-empty empty-state">
        <StickerIcon size={28} aria-hidden="true" />
        <span>Стикеров пока нет</span>
      </div>
    );
  }

  const selected = chosen !== undefined && tabs.includes(chosen) ? chosen : tabs[0];
  const choose = (tab: string) => {
    setChosen(tab);
    if (panel.current) panel.current.scrollTop = 0;
  };
  const pack = packs.find((p) => p.id === selected);

  return (
    <div className="sticker-picker">
      <div className="sticker-tabs" role="tablist" aria-label="Папки стикеров">
        {recent.length > 0 && (
          <IconButton
            role="tab"
            aria-selected={selected === RECENT_TAB}
            className={`sticker-tab${selected === RECENT_TAB ? ' is-active' : ''}`}
            label="Часто используемые"
            onClick={() => choose(RECENT_TAB)}
          >
            <Clock size={18} aria-hidden="true" />
          </IconButton>
        )}
        {packs.map((p) => (
          <IconButton
            key={p.id}
            role="tab"
            aria-selected={selected === p.id}
            className={`sticker-tab${selected === p.id ? ' is-active' : ''}`}
            label={p.name}
            onClick={() => choose(p.id)}
          >
            <StickerImage url={httpUrl(p.cover_url) ?? p.stickers[0]?.image_url} alt="" />
          </IconButton>
        ))}
      </div>
      <div className="sticker-panel" role="tabpanel" ref={panel}>
        {selected === RECENT_TAB ? (
          <Section head="Часто используемые" stickers={recent} onPick={onPick} />
        ) : (
          pack && <Section head={pack.name} stickers={pack.stickers} onPick={onPick} />
        )}
      </div>
    </div>
  );
}
