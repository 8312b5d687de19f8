// The floor of the message list: the same messages rendered with markdown-it into innerHTML, one
// element per message with the author and the time, and nothing else. The page carries the
// client's style sheet, as the list's page does, so that both pay the same style rules.
import MarkdownIt from 'markdown-it';
import '../../../client/styles/styles.css';

interface FloorRow {
  author: string;
  time: string;
  content: string;
}

const md = new MarkdownIt({ linkify: true, breaks: true });
const box = document.getElementById('root')!;
const escape = (text: string) => text.replace(/[&<>"]/g, (c) => `&#${c.charCodeAt(0)};`);
const html = (rows: FloorRow[]) =>
  rows
    .map((r) => `<article><b>${escape(r.author)}</b> <time>${escape(r.time)}</time>${md.render(r.content)}</article>`)
    .join('');

declare global {
  interface Window {
    renderFloor(warm: FloorRow[], rows: FloorRow[]): number;
  }
}

/** Milliseconds to replace the warm rows with `rows` and lay them out. */
window.renderFloor = (warm, rows) => {
  box.innerHTML = html(warm);
  void box.scrollHeight;
  const start = performance.now();
  box.innerHTML = html(rows);
  void box.scrollHeight;
  return performance.now() - start;
};
