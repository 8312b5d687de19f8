/** The active server's members in the right panel, grouped under their highest role. */
import { useMemo } from 'react';
import { stripTag } from '../../core/format';
import { useShownPresences } from '../../core/presence/presence';
import type { Presence } from '../../core/realtime/realtimeState';
import { useAppStore } from '../../core/store';
import type { PresenceStatus } from '../../core/types';
import { Avatar } from '../../core/ui/Avatar';
import { ProfileBadges } from '../../core/ui/ProfileBadges';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import { mediaUrl } from '../../core/safeUrl';
import { useActiveServerStore } from '../activeServer';
import { activityLine, memberDisplay, memberGroups, rowStatus, type MemberDisplay, type MemberGroup } from './members';
import type { Member } from '../../core/records';

export interface MemberListProps {
  groups: MemberGroup[];
  totalCount: number;
  memberDisplay: (member: Member) => MemberDisplay;
  onOpenProfile: (userId: string) => void;
  currentUserId: string | undefined;
  currentPresence: PresenceStatus;
  presences: Readonly<Record<string, Presence>>;
  onOpenTaggedServer: (serverId: string) => void;
}

export function MemberList(props: MemberListProps) {
  const { groups, totalCount, onOpenProfile, presences } = props;
  return (
    <section className="member-card" aria-label="Участники">
      {totalCount === 0 ? (
        <p className="member-empty">Участников нет</p>
      ) : (
        groups.map((group) => (
          <div className="member-group" key={group.role?.id ?? ''}>
            <h3 className="member-group-head" style={group.role?.color ? { color: group.role.color } : undefined}>
              {`${group.role?.name ?? 'Участники'} — ${group.members.length}`}
            </h3>
            <div className="member-list">
              {group.members.map((member) => {
                const display = props.memberDisplay(member);
                const nameplate = mediaUrl(display.nameplateUrl);
                const status = rowStatus(member.user_id, props.currentUserId, props.currentPresence, presences);
                const line = activityLine(presences[member.user_id], display.voiceState);
                return (
                  <button
                    type="button"
                    key={member.user_id}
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
                      <span
                        className="member-name"
                        title={display.name}
                        style={display.color ? { color: display.color } : undefined}
                      >
                        <span className="member-name-text">{stripTag(display.name)}</span>
                        <ProfileBadges verified={display.verified} size={14} />
                        <ServerTagChip
                          tag={display.serverTag}
                          iconUrl={display.serverTagIconUrl}
                          serverId={display.serverTagId}
                          onOpen={props.onOpenTaggedServer}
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
              })}
            </div>
          </div>
        ))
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
  const presences = useShownPresences();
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
      onOpenTaggedServer={onOpenTaggedServer}
    />
  );
}
