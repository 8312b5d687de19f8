/** The link card under a message, built from its text alone: nothing is fetched. */
import { ExternalLink } from 'lucide-react';
import { MaskIcon, maskIcon } from '../../core/ui/maskIcon';

const LINK_ICON = maskIcon(ExternalLink, 'external-link', 13);

const IMAGE_MARKUP = /!\[[^\]]*\]\([^)\s]*\)/g;
const ADDRESS = /https?:\/\/[^\s<>()]+/i;
const TRAILING_PUNCTUATION = /[.,!?;:]+$/;

/** The first http(s) address of the text outside image markup, or none. */
export function firstUrl(text: string): URL | null {
  const match = ADDRESS.exec(text.replace(IMAGE_MARKUP, ''));
  if (!match) return null;
  try {
    const url = new URL(match[0].replace(TRAILING_PUNCTUATION, ''));
    return url.protocol === 'http:' || url.protocol === 'https:' ? url : null;
  } catch {
    return null;
  }
}

export function LinkPreview({ text }: { text: string }) {
  const url = firstUrl(text);
  if (!url) return null;
  return (
    <a className="link-preview" href={url.href} target="_blank" rel="noreferrer noopener">
      <span>
        <MaskIcon icon={LINK_ICON} /> <strong>{url.hostname}</strong>
      </span>
      <span>{url.pathname === '/' ? url.href : url.pathname}</span>
    </a>
  );
}
