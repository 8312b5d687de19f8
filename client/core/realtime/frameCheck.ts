/**
 * A feed frame checked as it arrives, before anything reads it: each op's payload against the
 * records it carries. A frame that does not fit is dropped whole (its op alone is logged, never its
 * data); a frame whose records fit goes on with them as checked (lists keep their good entries, odd
 * optional fields gone). Ops the client does not know pass unchanged: the dispatcher ignores them.
 */
import { checks, fitCounted, flag, MISFIT, nullable, someText, text, type Check, type Fit } from '../recordChecks';

const field = <T>(kind: string, fit: Fit<T>): Check<T> => ({ kind, fit });

interface PayloadField {
  check: Check<unknown>;
  required: boolean;
}

const req = <T>(check: Check<T>): PayloadField => ({ check: check as Check<unknown>, required: true });
const opt = <T>(check: Check<T>): PayloadField => ({ check: check as Check<unknown>, required: false });

const id = field('id', someText);
const name = field('text', text);
const onOff = field('flag', flag);
const maybeText = field('text', nullable(text));

/** What each op's `d` must hold; fields not named pass as they are. */
const payloads: Record<string, Record<string, PayloadField>> = {
  'message.create': { message: req(checks.message) },
  'message.update': { message: req(checks.message) },
  'message.delete': { message: req(checks.messageRef) },
  'message.pin': { pinned_message: req(checks.pinnedMessage) },
  'message.unpin': { channel_id: req(id), message_id: req(id) },
  'user.verified': { user_id: req(id), verified: req(onOff) },
  // A request without the user it comes from has nothing to show or sound.
  'friend.request': { from_username: req(id), from_discriminator: opt(name) },
  'server.verified': { server_id: req(id), verified: req(onOff) },
  'presence.update': {
    user_id: req(id),
    activity_name: opt(maybeText),
    streaming: opt(onOff),
    status: opt(maybeText),
  },
  'presence.online': { user_id: req(id), online: req(onOff) },
  'typing.start': { channel_id: req(id), user_id: req(id), username: opt(name) },
  'dm.message.create': { message: req({ kind: 'DmMessage', fit: dmMessageOfConversation }) },
};

function dmMessageOfConversation(value: unknown) {
  const message = checks.dmMessage.fit(value);
  return message !== MISFIT && typeof message.conversation_id === 'string' ? message : MISFIT;
}

export interface CheckedFrame {
  op: string;
  d: Record<string, unknown>;
}

function isPlainObject(value: unknown): value is Record<string, unknown> {
  return typeof value === 'object' && value !== null && !Array.isArray(value);
}

/** The frame with its records checked, or undefined when it does not fit. Logs the op of what it dropped. */
export function checkRealtimeFrame(frame: unknown, log: Pick<Console, 'warn'> = console): CheckedFrame | undefined {
  if (frame === undefined) return undefined;
  if (!isPlainObject(frame) || typeof frame.op !== 'string' || !isPlainObject(frame.d)) {
    log.warn('[realtime] frame dropped: not an op with its data');
    return undefined;
  }
  const fields = payloads[frame.op];
  if (!fields) return frame as unknown as CheckedFrame;
  const op = frame.op;
  let d = frame.d;
  let dropped = 0;
  for (const [key, { check, required }] of Object.entries(fields)) {
    const present = Object.prototype.hasOwnProperty.call(d, key) && d[key] !== undefined;
    if (!present) {
      if (required) return dropFrame(log, op);
      continue;
    }
    const result = fitCounted(check, d[key]);
    dropped += result.dropped;
    if (result.value === MISFIT) {
      if (required) return dropFrame(log, op);
      d = withoutField(d, key);
    } else if (result.value !== d[key]) {
      d = { ...d, [key]: result.value };
    }
  }
  if (dropped > 0) log.warn(`[realtime] ${op}: ${dropped} dropped`);
  return d === frame.d ? (frame as unknown as CheckedFrame) : { ...frame, op, d };
}

function withoutField(d: Record<string, unknown>, key: string): Record<string, unknown> {
  const copy = { ...d };
  delete copy[key];
  return copy;
}

function dropFrame(log: Pick<Console, 'warn'>, op: string): undefined {
  log.warn(`[realtime] ${op} dropped`);
  return undefined;
}
