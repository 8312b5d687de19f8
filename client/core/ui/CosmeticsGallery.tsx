/** The gallery of the service's ready-made images, by kind; picking one hands it to the dialog that holds it. */
import { useEffect, useState } from 'react';
import { Check } from 'lucide-react';
import { httpUrl } from '../safeUrl';

export type CosmeticKind =
  'avatar' | 'frame' | 'banner' | 'profile_background' | 'profile_frame' | 'tag_icon' | 'server_icon';

/** A ready-made image as the gallery shows it. */
export interface CosmeticItem {
  id: string;
  kind: string;
  name: string;
  image_url: string;
}

/** The sections in their fixed order. */
export const cosmeticSections: ReadonlyArray<{ kind: CosmeticKind; title: string }> = [
  { kind: 'avatar', title: 'Готовые аватарки' },
  { kind: 'frame', title: 'Рамки аватара' },
  { kind: 'banner', title: 'Готовые баннеры' },
  { kind: 'profile_background', title: 'Бейджики' },
  { kind: 'profile_frame', title: 'Рамки профиля' },
  { kind: 'tag_icon', title: 'Значки тега' },
  { kind: 'server_icon', title: 'Иконки сервера' },
];

const str = (value: unknown): string | null => (typeof value === 'string' ? value : null);

/** The records that can be shown: text fields present and an http(s) image. */
export function usableCosmetics(records: readonly Record<string, unknown>[]): CosmeticItem[] {
  const items: CosmeticItem[] = [];
  for (const record of records) {
    const id = str(record.id);
    const kind = str(record.kind);
    const image = httpUrl(str(record.image_url));
    if (id === null || kind === null || image === null) continue;
    items.push({ id, kind, name: str(record.name) ?? '', image_url: image });
  }
  return items;
}

export interface CosmeticsGalleryProps {
  /** Answers the cosmetics list; called once per display. */
  load: () => Promise<readonly Record<string, unknown>[]>;
  onPick: (item: CosmeticItem) => void;
  /** The kinds to show; all when absent. */
  kinds?: readonly CosmeticKind[];
}

export function CosmeticsGallery({ load, onPick, kinds }: CosmeticsGalleryProps) {
  const [items, setItems] = useState<CosmeticItem[]>([]);
  const [pickedId, setPickedId] = useState<string | null>(null);

  useEffect(() => {
    let live = true;
    load().then(
      (records) => live && Array.isArray(records) && setItems(usableCosmetics(records)),
      () => undefined,
    );
    return () => {
      live = false;
    };
    // Loaded once per display; a new `load` identity on re-render does not reload.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  const sections = cosmeticSections
    .filter((s) => !kinds || kinds.includes(s.kind))
    .map((s) => ({ ...s, items: items.filter((i) => i.kind === s.kind) }))
    .filter((s) => s.items.length > 0);
  if (sections.length === 0) return null;

  const pick = (item: CosmeticItem) => {
    setPickedId(item.id);
    onPick(item);
  };

  return (
    <div className="cosmetics-gallery">
      {sections.map((section) => (
        <section key={section.kind} className="cosmetics-section">
          <h4 className="cosmetics-title">{section.title}</h4>
          <div className={`cosmetics-grid is-${section.kind}`}>
            {section.items.map((item) => {
              const picked = item.id === pickedId;
              return (
                <div key={item.id} className={picked ? 'cosmetic-item is-picked' : 'cosmetic-item'}>
                  <button
                    type="button"
                    className="cosmetic-preview"
                    title={`Выбрать «${item.name}»`}
                    aria-pressed={picked}
                    onClick={() => pick(item)}
                  >
                    <img src={item.image_url} alt={item.name} loading="lazy" />
                    {picked && (
                      <span className="cosmetic-picked-mark" aria-hidden="true">
                        <Check size={14} />
                      </span>
                    )}
                  </button>
                  <span>{item.name}</span>
                </div>
              );
            })}
          </div>
        </section>
      ))}
      <p className="cosmetics-hint">Выбранная картинка подставится в поле выше — не забудьте нажать «Сохранить».</p>
    </div>
  );
}
