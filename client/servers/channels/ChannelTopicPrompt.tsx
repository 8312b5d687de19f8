/** The topic prompt that the chat header opens for the owner of a text or voice channel. */
import { PromptDialog } from '../../core/ui/PromptDialog';
import { setChannelTopic, TOPIC_LIMIT } from './channelList';

export function ChannelTopicPrompt({
  channelId,
  topic,
  onClose,
}: {
  channelId: string;
  topic: string;
  onClose: () => void;
}) {
  return (
    <PromptDialog
      title="Тема канала"
      label="Опишите, о чём канал"
      initialValue={topic}
      multiline
      maxLength={TOPIC_LIMIT}
      submitLabel="Сохранить"
      allowEmpty
      isValid={(value) => value !== topic.trim()}
      onClose={onClose}
      onSubmit={(value) => setChannelTopic(channelId, value)}
    />
  );
}
