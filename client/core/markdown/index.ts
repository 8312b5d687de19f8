export { MarkdownRenderer, type MarkdownRendererProps } from './MarkdownRenderer';
export { renderMarkdownBlocks } from './blocks';
export { renderMarkdownInline } from './inline';
export { parseListItem, type ListItem, type ListKind } from './blockRules';
export { formatRelativeTime, formatTimestampToken, type TimestampStyle } from './timestamps';
export type { MarkdownOptions, MentionRecord } from './options';
