/** The notice line: one short message at a time, timed or plain, with a single clear timer. */
import { declareStore } from './declareStore';
import { cutLine } from './format';

export const DEFAULT_NOTICE_MS = 4000;
/** A notice is one line: a longer text (a service's message of any size) is cut where it is set. */
export const NOTICE_LIMIT = 300;

const line = (text: string | null) => (text === null ? null : cutLine(text, NOTICE_LIMIT));

interface NoticeState {
  notice: string | null;
}

export const useNoticeStore = declareStore<NoticeState>('notice', {
  signOut: 'bySession',
  sample: { notice: 'Камера недоступна' },
})(() => ({ notice: null }));

let clearTimer: ReturnType<typeof setTimeout> | null = null;

/** The timed form: restarts the one clear timer. */
export function showNotice(text: string, ms: number = DEFAULT_NOTICE_MS): void {
  useNoticeStore.setState({ notice: line(text) });
  if (clearTimer !== null) clearTimeout(clearTimer);
  clearTimer = setTimeout(() => {
    clearTimer = null;
    useNoticeStore.setState({ notice: null });
  }, ms);
}

/** The plain form: sets or clears the text and leaves a pending timer alone. */
export function setNotice(text: string | null): void {
  useNoticeStore.setState({ notice: line(text) });
}

/** Clears the line only while a timed notice's timer is pending (a channel was selected). */
export function clearTimedNotice(): void {
  if (clearTimer === null) return;
  clearTimeout(clearTimer);
  clearTimer = null;
  useNoticeStore.setState({ notice: null });
}

export function hasPendingNoticeTimer(): boolean {
  return clearTimer !== null;
}

/** Clears the line and its pending timer: a way out of a session leaves nothing of it behind. */
export function resetNotice(): void {
  if (clearTimer !== null) clearTimeout(clearTimer);
  clearTimer = null;
  useNoticeStore.setState({ notice: null });
}
