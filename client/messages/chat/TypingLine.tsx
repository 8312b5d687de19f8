/** The line under the list naming who else types in the open channel; it keeps its height when empty. */
import { useEffect, useState } from 'react';
import { typingNames } from '../../core/realtime/realtimeDispatch';
import { useLiveStore } from '../../core/realtime/realtimeState';
import { useAppStore } from '../../core/store';
import { useOpenChannelId } from '../../servers/activeServer';
import { TYPING_NAMES_SHOWN, typingText } from './typing';

const TICK_MS = 1_000;

export function TypingLine() {
  const channelId = useOpenChannelId();
  const ownId = useAppStore((s) => s.user?.id);
  const typing = useLiveStore((s) => s.typing);
  const [now, setNow] = useState(() => Date.now());
  const active = channelId !== null && typing.has(channelId);

  // The feed prunes expired entries every second; this clock keeps the line exact in between and runs
  // only while someone is listed. A clock left behind while nobody typed only errs towards showing.
  useEffect(() => {
    if (!active) return;
    const timer = setInterval(() => setNow(Date.now()), TICK_MS);
    return () => clearInterval(timer);
  }, [active, typing]);

  const names = typingNames(typing, channelId, ownId, now, TYPING_NAMES_SHOWN + 1);
  const visible = names.length > 0;
  return (
    <div className={`typing-indicator${visible ? ' is-visible' : ''}`} aria-live="polite">
      {visible && (
        <>
          <span className="typing-dots" aria-hidden="true">
            <span />
            <span />
            <span />
          </span>
          <span>{typingText(names)}</span>
        </>
      )}
    </div>
  );
}
