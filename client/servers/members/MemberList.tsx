/**
 * The active server's members in the right panel, grouped under their highest role. Every group
 * keeps its heading; inside a group only the rows near the viewport are drawn (memberWindow.ts),
 * and a row redraws only when its own member, display or presence changes.
 */
import { memo, useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { stripTag } from '../../core/format';
import { ownPresence, usePresenceStore } from '../../core/presence/presence';
import { useLiveStore, type Presence } from '../../core/realtime/realtimeState';
import { useAppStore } from '../../core/store';
import type { PresenceStatus, Member } from '../../core/records';
import { Avatar } from '../../core/ui/Avatar';
import { ProfileBadges } from '../../core/ui/ProfileBadges';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import { mediaUrl } from '../../core/safeUrl';
import { useActiveServerStore } from '../activeServer';
import { activityLine, memberDisplay, memberGroups, rowStatus, type MemberDisplay, type MemberGroup } from './members';
import { MEMBER_OVERSCAN_PX, MemberHeights, rowsInBand, rowTops, spacerPx, type RowRange } from './memberWindow';

export interface MemberListProps {
  groups: MemberGroup[];
  totalCount: number;
  memberDisplay: (member: Member) => MemberDisplay;
  onOpenProfile: (userId: string) => void;
  currentUserId: string | undefined;
  currentPresence: PresenceStatus;
  /** The feed's presence map; each row is handed its own member's entry. */
  presences: Readonly<Record<string, Presence>>;
  /** The signed-in user's own entry, built locally; its row shows it in place of the map's. */
  ownPresence?: Presence;
  onOpenTaggedServer: (serverId: string) => void;
}

interface MemberRowProps {
  member: Member;
  display: MemberDisplay;
  status: string;
  presence: Presence | undefined;
  onOpenProfile: (userId: string) => void;
  onOpenTaggedServer: (serverId: string) => void;
  rowRef: (element: HTMLElement | null) => void;
}

const MemberRow = memo(function MemberRow({
  member,
  display,
  status,
  presence,
  onOpenProfile,
  onOpenTaggedServer,
  rowRef,
}: MemberRowProps) {
  const nameplate = mediaUrl(display.nameplateUrl);
  const line = activityLine(presence, display.voiceState);
  return (
    <button
      type="button"
      ref={rowRef}
      className={nameplate ? 'has-nameplate' : undefined}
      onClick={() => onOpenProfile(member.user_id)}
    >
      {nameplate && <img className="member-nameplate" src={nameplate} alt="" aria-hidden="true" />}
      <Avatar
        className="member-avatar"
        url={display.avatarUrl}
        frameUrl={display.frameUrl}
        name={display.name}
        size={32}
        status={status}
      />
      <span className="member-meta">
        <span className="member-name" title={display.name} style={display.color ? { color: display.color } : undefined}>
          <span className="member-name-text">{stripTag(display.name)}</span>
          <ProfileBadges verified={display.verified} size={14} />
          <ServerTagChip
            tag={display.serverTag}
            iconUrl={display.serverTagIconUrl}
            serverId={display.serverTagId}
            onOpen={onOpenTaggedServer}
          />
        </span>
        {line && (
          <span className="member-sub">
            {line.activity && (
              <em className="member-activity" title={line.activity.title}>
                {line.activity.text}
              </em>
            )}
            {line.voiceState && <em>{line.voiceState}</em>}
          </span>
        )}
      </span>
    </button>
  );
});

/** What of the list is in view, as last measured, in offsets from the list's own top edge. */
interface ListView {
  /** The band of the list inside the scrolling area's visible part. */
  from: number;
  to: number;
  /** Each group's list top edge. */
  listTops: number[];
}

// Before the first measurement: a heading's height, the gaps of the card and the group, the card's padding.
const HEAD_PX = 20;
const GROUP_GAP_PX = 14;
const HEAD_GAP_PX = 4;
const CARD_PADDING_PX = 12;

/** The lists' top edges from the rows' heights alone, until the DOM has been measured. */
function estimatedListTops(tops: Float64Array[]): number[] {
  const listTops: number[] = [];
  let y = CARD_PADDING_PX;
  for (const groupTops of tops) {
    y += HEAD_PX + HEAD_GAP_PX;
    listTops.push(y);
    y += groupTops[groupTops.length - 1] + GROUP_GAP_PX;
  }
  return listTops;
}

const sameView = (a: ListView | null, b: ListView) =>
  a !== null &&
  Math.abs(a.from - b.from) < 1 &&
  Math.abs(a.to - b.to) < 1 &&
  a.listTops.length === b.listTops.length &&
  a.listTops.every((top, i) => Math.abs(top - b.listTops[i]) < 1);

/** The rows of each group that the view shows, with the overscan. */
function visibleRanges(tops: Float64Array[], view: ListView | null): RowRange[] {
  const from = view?.from ?? 0;
  const to = view?.to ?? (typeof window === 'undefined' ? 800 : window.innerHeight || 800);
  const listTops = view && view.listTops.length === tops.length ? view.listTops : estimatedListTops(tops);
  return tops.map((groupTops, g) =>
    rowsInBand(groupTops, from - MEMBER_OVERSCAN_PX - listTops[g], to + MEMBER_OVERSCAN_PX - listTops[g]),
  );
}

/** The element whose scrolling moves the list: the list itself, or the panel around it. */
function scrollerOf(el: HTMLElement): HTMLElement {
  for (let node: HTMLElement | null = el; node; node = node.parentElement) {
    const { overflowY } = getComputedStyle(node);
    if ((overflowY === 'auto' || overflowY === 'scroll') && node.scrollHeight > node.clientHeight) return node;
  }
  return document.documentElement;
}

/** One display per member record for one display function: an unchanged member keeps its row. */
function cachedDisplays(displayOf: (member: Member) => MemberDisplay): (member: Member) => MemberDisplay {
  const cache = new WeakMap<Member, MemberDisplay>();
  return (member) => {
    const known = cache.get(member);
    if (known) return known;
    const display = displayOf(member);
    cache.set(member, display);
    return display;
  };
}

/**
 * The drawn rows and lists of one member list: the rows report their heights after layout
 * through one observer, so that nothing forces one; the lists' elements are read to place them.
 */
class DrawnRows {
  readonly heights = new MemberHeights();
  readonly lists: (HTMLElement | null)[] = [];
  private readonly ids = new WeakMap<Element, string>();
  private readonly rowRefs = new Map<string, (element: HTMLElement | null) => void>();
  private readonly listRefs: ((element: HTMLElement | null) => void)[] = [];
  private observer: ResizeObserver | null = null;

  constructor(private readonly changed: () => void) {}

  /** The row's ref, stable per user id so that an unchanged row skips its render. */
  row(id: string): (element: HTMLElement | null) => void {
    let callback = this.rowRefs.get(id);
    if (!callback) {
      let drawn: HTMLElement | null = null;
      callback = (element) => {
        if (drawn) this.observer?.unobserve(drawn);
        drawn = element;
        if (!element) {
          this.rowRefs.delete(id);
          return;
        }
        this.ids.set(element, id);
        this.observe(element);
      };
      this.rowRefs.set(id, callback);
    }
    return callback;
  }

  list(index: number): (element: HTMLElement | null) => void {
    this.listRefs[index] ??= (element) => {
      this.lists[index] = element;
    };
    return this.listRefs[index];
  }

  stop(): void {
    this.observer?.disconnect();
    this.observer = null;
  }

  private observe(element: HTMLElement): void {
    if (typeof ResizeObserver === 'undefined') return;
    this.observer ??= new ResizeObserver((entries) => {
      let changed = false;
      for (const entry of entries) {
        const id = this.ids.get(entry.target);
        const height = entry.borderBoxSize?.[0]?.blockSize ?? entry.contentRect.height;
        if (id !== undefined && this.heights.set(id, height)) changed = true;
      }
      if (changed) this.changed();
    });
    this.observer.observe(element);
  }
}

export function MemberList(props: MemberListProps) {
  const { groups, totalCount, onOpenProfile, onOpenTaggedServer, presences, currentUserId, currentPresence } = props;
  const card = useRef<HTMLElement>(null);
  // Bumped when a drawn row's measured height changed, so that the spacers follow.
  const [measured, setMeasured] = useState(0);
  const [drawn] = useState(() => new DrawnRows(() => setMeasured((n) => n + 1)));
  const [view, setView] = useState<ListView | null>(null);
  const displayOf = useMemo(() => cachedDisplays(props.memberDisplay), [props.memberDisplay]);

  const tops = useMemo(
    () => groups.map((group) => rowTops(group.members.map((m) => drawn.heights.get(m.user_id)))),
    // `measured` stands for the heights' changes.
    // eslint-disable-next-line react-hooks/exhaustive-deps
    [groups, drawn, measured],
  );
  const ranges = visibleRanges(tops, view);

  // Reads where the lists stand once per frame, after the frame's own layout is due anyway.
  const frame = useRef(0);
  const measure = useCallback(() => {
    if (frame.current) return;
    frame.current = requestAnimationFrame(() => {
      frame.current = 0;
      const el = card.current;
      if (!el || el.clientHeight === 0) return;
      const scroller = scrollerOf(el);
      const area = scroller.getBoundingClientRect();
      const origin = el.getBoundingClientRect().top - (scroller === el ? el.scrollTop : 0);
      const next: ListView = {
        from: Math.max(area.top, 0) - origin,
        to: Math.min(area.bottom, window.innerHeight) - origin,
        listTops: drawn.lists
          .slice(0, tops.length)
          .map((list) => (list ? list.getBoundingClientRect().top - origin : 0)),
      };
      setView((old) => (sameView(old, next) ? old : next));
    });
  }, [drawn, tops.length]);
  useEffect(() => () => cancelAnimationFrame(frame.current), []);
  useEffect(() => () => drawn.stop(), [drawn]);
  useLayoutEffect(measure, [measure, tops]);
  // Scrolling of the list or of anything around it, and a change of the window's size.
  useEffect(() => {
    const el = card.current;
    if (!el) return;
    const scrolled = (event: Event) => {
      if (event.target === document || (event.target instanceof Node && event.target.contains(el))) measure();
    };
    document.addEventListener('scroll', scrolled, { capture: true, passive: true });
    window.addEventListener('resize', measure);
    return () => {
      document.removeEventListener('scroll', scrolled, { capture: true });
      window.removeEventListener('resize', measure);
    };
  }, [measure]);

  return (
    <section className="member-card" aria-label="Участники" ref={card}>
      {totalCount === 0 ? (
        <p className="member-empty">Участников нет</p>
      ) : (
        groups.map((group, g) => {
          const range = ranges[g];
          const groupTops = tops[g];
          const count = group.members.length;
          return (
            <div className="member-group" key={group.role?.id ?? ''}>
              <h3 className="member-group-head" style={group.role?.color ? { color: group.role.color } : undefined}>
                {`${group.role?.name ?? 'Участники'} — ${count}`}
              </h3>
              <div className="member-list" ref={drawn.list(g)}>
                {range.start > 0 && (
                  <div
                    className="member-list-spacer"
                    style={{ height: spacerPx(groupTops, 0, range.start) }}
                    aria-hidden="true"
                  />
                )}
                {group.members.slice(range.start, range.end).map((member) => {
                  const own = member.user_id === currentUserId;
                  return (
                    <MemberRow
                      key={member.user_id}
                      member={member}
                      display={displayOf(member)}
                      status={rowStatus(member.user_id, currentUserId, currentPresence, presences)}
                      presence={own && props.ownPresence ? props.ownPresence : presences[member.user_id]}
                      onOpenProfile={onOpenProfile}
                      onOpenTaggedServer={onOpenTaggedServer}
                      rowRef={drawn.row(member.user_id)}
                    />
                  );
                })}
                {range.end < count && (
                  <div
                    className="member-list-spacer"
                    style={{ height: spacerPx(groupTops, range.end, count) }}
                    aria-hidden="true"
                  />
                )}
              </div>
            </div>
          );
        })
      )}
    </section>
  );
}

/** The list bound to the stores: the active server's members and roles, the presence map. */
export function MemberListConnected({
  onOpenProfile,
  onOpenTaggedServer,
}: Pick<MemberListProps, 'onOpenProfile' | 'onOpenTaggedServer'>) {
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  const userId = useAppStore((s) => s.user?.id);
  const chosen = useAppStore((s) => s.presenceStatus);
  const presences = useLiveStore((s) => s.presenceMap);
  const game = usePresenceStore((s) => s.detectedGame);
  const streaming = usePresenceStore((s) => s.streaming);
  const own = useMemo(() => ownPresence(game, streaming, chosen), [game, streaming, chosen]);
  const groups = useMemo(() => memberGroups(members, roles), [members, roles]);
  const display = useMemo(() => (member: Member) => memberDisplay(member, roles), [roles]);
  return (
    <MemberList
      groups={groups}
      totalCount={members.length}
      memberDisplay={display}
      onOpenProfile={onOpenProfile}
      currentUserId={userId}
      currentPresence={chosen}
      presences={presences}
      ownPresence={own}
      onOpenTaggedServer={onOpenTaggedServer}
    />
  );
}
