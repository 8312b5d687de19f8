/** A resolved mention: the name shown after "@" and, when set, its colour. */
export interface MentionRecord {
  name: string;
  color?: string | null;
}

/** Options of one render; they apply to the whole text, nested content included. */
export interface MarkdownOptions {
  /** Lower-cased user id to a display name or a name with colour; nothing when unknown. */
  resolveMention?: (id: string) => string | MentionRecord | null | undefined;
  /** Lower-cased role id to its name and colour; nothing when unknown. */
  resolveRoleMention?: (id: string) => MentionRecord | null | undefined;
  /** Lower-cased custom emoji name to its image URL; nothing when the server has no such emoji. */
  resolveEmoji?: (name: string) => string | null | undefined;
  /** Inline images at most 180 by 180 px (the chat); off elsewhere. */
  compactImages?: boolean;
}
