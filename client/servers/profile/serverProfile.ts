/** The server profile's form: its values from the server and the nine fields a save sends. */
import type { Server } from '../../core/records';

export const SERVER_ID_PATTERN = /^[a-z0-9_-]{3,32}$/;
export const SERVER_ID_ERROR = 'ID сервера: 3–32 символа, латинские буквы, цифры, дефис или подчёркивание';

export interface ServerProfileForm {
  name: string;
  slug: string;
  description: string;
  iconUrl: string;
  bannerUrl: string;
  tag: string;
  tagIconUrl: string;
  discoverable: boolean;
  category: string;
}

export function initialProfileForm(server: Server): ServerProfileForm {
  return {
    name: server.name ?? '',
    slug: server.slug ?? '',
    description: server.description ?? '',
    iconUrl: server.icon_url ?? '',
    bannerUrl: server.banner_url ?? '',
    tag: server.tag ?? '',
    tagIconUrl: server.tag_icon_url ?? '',
    discoverable: server.discoverable === true,
    category: server.category ?? '',
  };
}

export type ProfileSave = { fields: Partial<Server> } | { error: string } | null;

/**
 * The nine fields, always, changed or not; null for a blank name. The ID must match the pattern,
 * except that a server that has no ID may stay without one (sent as an empty text).
 */
export function serverProfileSave(form: ServerProfileForm, server: Pick<Server, 'slug'>): ProfileSave {
  const name = form.name.trim();
  if (!name) return null;
  const slug = form.slug.trim().toLowerCase();
  const keepsNoId = slug === '' && !server.slug;
  if (!keepsNoId && !SERVER_ID_PATTERN.test(slug)) return { error: SERVER_ID_ERROR };
  return {
    fields: {
      name,
      slug,
      description: form.description.trim(),
      icon_url: form.iconUrl.trim(),
      banner_url: form.bannerUrl.trim(),
      discoverable: form.discoverable,
      category: form.category.trim(),
      tag: form.tag.trim().toUpperCase(),
      tag_icon_url: form.tagIconUrl.trim(),
    },
  };
}
