/** Typing notices to the service, at most one every 3 s, and the line naming who else types. */
import { cutLine } from '../../core/format';
import { api } from '../../core/api';
import { useAppStore } from '../../core/store';
import { openChannelId } from '../../servers/activeServer';

export const TYPING_THROTTLE_MS = 3_000;

let lastSent = 0;

/** Called after an edit whose text is not blank; failures are ignored. */
export function throttleTyping(now: number = Date.now()): void {
  const token = useAppStore.getState().session?.accessToken;
  const channelId = openChannelId();
  if (!token || !channelId) return;
  if (now - lastSent < TYPING_THROTTLE_MS) return;
  lastSent = now;
  api.sendTyping(token, channelId).catch(() => {});
}

/** A send makes the next keystroke announce typing at once. */
export function resetTypingThrottle(): void {
  lastSent = 0;
}

/** The most names the typing line spells out; one more than this is enough to know it says "several". */
export const TYPING_NAMES_SHOWN = 3;

export function typingText(typingNames: readonly string[]): string {
  if (typingNames.length > TYPING_NAMES_SHOWN) return 'Несколько человек печатают…';
  const names = typingNames.map((name) => cutLine(name));
  if (names.length === 0) return '';
  if (names.length === 1) return `${names[0]} печатает…`;
  if (names.length === 2) return `${names[0]} и ${names[1]} печатают…`;
  return `${names[0]}, ${names[1]} и ${names[2]} печатают…`;
}
