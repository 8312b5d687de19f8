/** The export of the open channel's loaded messages as a Markdown file. */
import { shownFileName } from '../../core/fileNames';
import { useAppStore } from '../../core/store';
import { openChannel } from '../../servers/activeServer';
import { useChannelMessagesStore } from '../list/channelMessages';
import type { Message } from '../../core/records';

export const EXPORT_TYPE = 'text/markdown;charset=utf-8';

const iso = (value: string) => {
  const time = Date.parse(value);
  return Number.isNaN(time) ? value : new Date(time).toISOString();
};

/** The Markdown of the loaded messages, oldest first; own messages under the user's name, others by id. */
export function exportText(
  channelName: string,
  messages: readonly Pick<Message, 'author_id' | 'created_at' | 'content'>[],
  user: { id: string; username?: string | null } | null,
  now: Date,
): string {
  const head = `# ${channelName}\n\nExported from Zorvant on ${now.toISOString()}\n\n`;
  const blocks = messages.map((m) => {
    const author = user && m.author_id === user.id ? (user.username ?? '') : m.author_id;
    return `## ${author} - ${iso(m.created_at)}\n\n${m.content}\n`;
  });
  return head + blocks.join('\n');
}

// Separators, control characters, bidi controls (the name must not read backwards) and ".." never
// reach a file name; the shell cleans again on its side.
const isControl = (c: string) => c < ' ' || c === '\u007f';

export function cleanFileNamePart(name: string): string {
  return Array.from(shownFileName(name))
    .filter((c) => !isControl(c))
    .join('')
    .replace(/[/\\]/g, '_')
    .replace(/\.{2,}/g, '_')
    .replace(/[. ]+$/, '');
}

export function exportFileName(channelName: string, now: Date): string {
  return `zorvant-${cleanFileNamePart(channelName)}-${now.toISOString().slice(0, 10)}.md`;
}

/** Downloads the open channel's loaded messages as Markdown. */
export function exportChannel(now: Date = new Date()): void {
  const channel = openChannel();
  if (!channel) return;
  const { messages } = useChannelMessagesStore.getState();
  const blob = new Blob([exportText(channel.name, messages, useAppStore.getState().user, now)], { type: EXPORT_TYPE });
  const url = URL.createObjectURL(blob);
  const link = document.createElement('a');
  link.href = url;
  link.download = exportFileName(channel.name, now);
  link.style.display = 'none';
  document.body.appendChild(link);
  link.click();
  link.remove();
  // The click starts the download on the next turn; the address goes right after that.
  setTimeout(() => URL.revokeObjectURL(url), 0);
}
