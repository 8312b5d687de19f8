/** Addresses from the service or other users become images or links only when they are http(s). */
export function httpUrl(value: string | null | undefined): string | null {
  if (!value) return null;
  try {
    const url = new URL(value);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.href : null;
  } catch {
    return null;
  }
}

/** As `httpUrl`, and also the user's own `blob:` files that are not yet uploaded. */
export function mediaUrl(value: string | null | undefined): string | null {
  if (value && value.startsWith('blob:')) return value;
  return httpUrl(value);
}

/** An http(s) address as a CSS image, quoted and escaped so that it cannot end the `url()`; else none. */
export function cssImageUrl(value: string | null | undefined): string | undefined {
  const url = httpUrl(value);
  if (!url) return undefined;
  return `url("${url.replace(/[\\"]/g, '\\$&').replace(/[\n\r\f]/g, (c) => `\\${c.charCodeAt(0).toString(16)} `)}")`;
}
