/** The advertisement block of the home zone, at the window's bottom left beside the rail. */
import { X } from 'lucide-react';
import { useEffect, useState } from 'react';
import { httpUrl } from '../../core/safeUrl';
import { fetchHomeAd, hideHomeAd } from './adPlacement';
import type { Ad } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';

const text = (value: unknown) => (typeof value === 'string' ? value : '');

export function HomeAd() {
  const [ad, setAd] = useState<Ad | null>(null);
  useEffect(() => {
    let shown = true;
    void fetchHomeAd(Date.now()).then((answer) => {
      if (shown) setAd(answer);
    });
    return () => {
      shown = false;
    };
  }, []);
  if (!ad) return null;

  const hide = () => {
    hideHomeAd(Date.now());
    setAd(null);
  };
  const image = httpUrl(ad.image_url);
  const label = text(ad.cta_label);
  const link = label && ad.cta_url ? httpUrl(ad.cta_url) : null;
  return (
    <aside className={`client-ad is-${text(ad.format)}`} aria-label="Рекламный блок">
      <span className="client-ad-tag">Реклама</span>
      <IconButton className="client-ad-close" label="Скрыть на 6 часов" onClick={hide}>
        <X size={14} />
      </IconButton>
      {image && <img className="client-ad-image" src={image} alt="" />}
      <strong>{text(ad.title)}</strong>
      <p>{text(ad.body)}</p>
      {link ? (
        <a className="client-ad-cta" href={link} target="_blank" rel="noreferrer">
          {label}
        </a>
      ) : (
        label && ad.cta_url && <span>{label}</span>
      )}
    </aside>
  );
}
