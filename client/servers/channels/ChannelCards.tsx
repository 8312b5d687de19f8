/**
 * The cards of welcome and rules channels, whose content is the channel's topic: the welcome card
 * above a welcome channel's messages, a join card for each member who joined, the rules card.
 */
import { useEffect, type CSSProperties, type ReactNode } from 'react';
import { formatShortDateTime } from '../../core/format';
import { MarkdownRenderer, type MentionRecord } from '../../core/markdown';
import { httpUrl } from '../../core/safeUrl';
import { Avatar } from '../../core/ui/Avatar';
import { loadJoinedMember } from '../activeServer';
import type { Channel } from '../../core/records';

/** "{user}" and its other spellings, in any case, with blanks inside the braces. */
const PLACEHOLDER = /\{[ \t\u00A0]*(?:user|username|name|ник|никнейм|nickname)[ \t\u00A0]*\}/giu;

/** Turns every placeholder of a welcome text into the mention of the pseudo id that stands for the greeted. */
export function replaceGreetingPlaceholders(text: string, pseudoId: 'viewer' | 'member'): string {
  return text.replace(PLACEHOLDER, `<@${pseudoId}>`);
}

/** The greeted person as the only mention the text resolves; every other id shows as unknown. */
function greetedResolver(pseudoId: string, person: MentionRecord) {
  return (id: string) => (id === pseudoId ? person : null);
}

const colourStyle = (color?: string | null): CSSProperties | undefined => (color ? { color } : undefined);

function Cover({ channel, className, hand }: { channel: Channel; className: string; hand: ReactNode }) {
  const cover = httpUrl(channel.cover_url);
  if (cover) return <img className={className} src={cover} alt="" />;
  return (
    <div className={`${className} is-placeholder`} aria-hidden="true">
      {hand}
    </div>
  );
}

/** The topic with its placeholders as the greeted person, or the plain greeting without one. */
function Greeting({
  channel,
  pseudoId,
  name,
  color,
  textClass,
  plainClass,
}: {
  channel: Channel;
  pseudoId: 'viewer' | 'member';
  name: string;
  color?: string | null;
  textClass: string;
  plainClass: string;
}) {
  const topic = channel.topic ?? '';
  if (topic.trim() === '') {
    return (
      <p className={plainClass}>
        Добро пожаловать, <strong style={colourStyle(color)}>{name}</strong>!
      </p>
    );
  }
  return (
    <div className={textClass}>
      <MarkdownRenderer
        text={replaceGreetingPlaceholders(topic, pseudoId)}
        resolveMention={greetedResolver(pseudoId, { name, color })}
      />
    </div>
  );
}

export interface WelcomeCardProps {
  channel: Channel;
  viewerName: string;
  viewerColor?: string | null;
}

export function WelcomeCard({ channel, viewerName, viewerColor }: WelcomeCardProps) {
  return (
    <section className="channel-welcome">
      <Cover channel={channel} className="channel-welcome-cover" hand="👋" />
      <div className="channel-welcome-body">
        <h2 className="channel-welcome-title">👋 {channel.name}</h2>
        <Greeting
          channel={channel}
          pseudoId="viewer"
          name={viewerName}
          color={viewerColor}
          textClass="channel-welcome-message"
          plainClass="channel-welcome-greeting"
        />
      </div>
    </section>
  );
}

export interface JoinCardProps {
  channel: Channel;
  /** The member who joined; one the loaded members lack is loaded so the card can name them. */
  memberId?: string;
  name: string;
  avatarUrl?: string | null;
  frameUrl?: string | null;
  color?: string | null;
  createdAt: string;
  onOpenProfile?: () => void;
  messageId?: string;
  rowRef?: (element: HTMLElement | null) => void;
}

export function JoinCard({
  channel,
  memberId,
  name,
  avatarUrl,
  frameUrl,
  color,
  createdAt,
  onOpenProfile,
  messageId,
  rowRef,
}: JoinCardProps) {
  useEffect(() => {
    if (memberId) void loadJoinedMember(memberId);
  }, [memberId]);
  return (
    <article className="join-card" data-message-id={messageId} ref={rowRef}>
      <Cover channel={channel} className="join-card-cover" hand="👋" />
      <div className="join-card-body">
        <button type="button" className="join-card-who" onClick={onOpenProfile}>
          <Avatar url={avatarUrl} frameUrl={frameUrl} name={name} size={34} />
          <strong style={colourStyle(color)}>{name}</strong>
        </button>
        <Greeting
          channel={channel}
          pseudoId="member"
          name={name}
          color={color}
          textClass="join-card-text"
          plainClass="join-card-text"
        />
        <time className="join-card-time" dateTime={createdAt}>
          {formatShortDateTime(createdAt)}
        </time>
      </div>
    </article>
  );
}

export function RulesCard({ channel }: { channel: Channel }) {
  const topic = channel.topic ?? '';
  return (
    <section className="channel-rules">
      <div className="channel-rules-body">
        <h2 className="channel-rules-title">📜 Правила сервера</h2>
        {topic.trim() === '' ? (
          <p className="channel-rules-text is-empty">
            Правила ещё не заданы. Администратор может добавить их в настройках канала.
          </p>
        ) : (
          <div className="channel-rules-text">
            <MarkdownRenderer text={topic} />
          </div>
        )}
      </div>
    </section>
  );
}

/** What stands above a channel's messages: the welcome card, the rules card, or nothing. */
export function ChannelCard({ channel, viewerName, viewerColor }: WelcomeCardProps) {
  if (channel.channel_type === 'welcome')
    return <WelcomeCard channel={channel} viewerName={viewerName} viewerColor={viewerColor} />;
  if (channel.channel_type === 'rules') return <RulesCard channel={channel} />;
  return null;
}
