/** The reactions under a message: one button per held reaction, then the add button. */
import { SmilePlus } from 'lucide-react';
import { memo } from 'react';
import {
  loadReactionUsers,
  openReactionPicker,
  reactionName,
  reactionTooltip,
  reactorKey,
  shownReactions,
  toggleReaction,
  useReactionsStore,
} from './reactions';
import type { Message, ReactionSummary } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';

export const ReactionRow = memo(function ReactionRow({
  message,
  summaries,
}: {
  message: Message;
  summaries: readonly ReactionSummary[];
}) {
  const names = useReactionsStore((s) => s.reactorNames);
  const shown = shownReactions(summaries);
  if (shown.length === 0) return null;
  return (
    <div className="reaction-row">
      {shown.map((s) => {
        const reactors = names[reactorKey(message.id, s.emoji_name)];
        const load = () => void loadReactionUsers(message, s.emoji_name);
        return (
          <button
            key={s.emoji_name}
            type="button"
            className={s.reacted_by_me ? 'is-active' : undefined}
            title={reactionTooltip(reactors, s.emoji_name, s.count)}
            aria-label={reactionName(reactors, s.emoji_name, s.count)}
            aria-pressed={s.reacted_by_me}
            onMouseEnter={load}
            onFocus={load}
            onClick={() => void toggleReaction(message, s.emoji_name)}
          >
            {s.emoji_name} <strong>{s.count}</strong>
          </button>
        );
      })}
      <IconButton
        className="reaction-add"
        label="Добавить реакцию"
        onClick={(event) => openReactionPicker(event.clientX, event.clientY, message.id)}
      >
        <SmilePlus size={16} aria-hidden="true" />
      </IconButton>
    </div>
  );
});
