/** Another user's (or the own) public profile over the window, with the actions that fit. */
import { useMemo, useState } from 'react';
import { formatLongDate, pluralRu } from '../../core/format';
import { useShownPresences } from '../../core/presence/presence';
import { mediaUrl } from '../../core/safeUrl';
import { useAppStore } from '../../core/store';
import type { User } from '../../core/records';
import { ProfileBadges } from '../../core/ui/ProfileBadges';
import { ServerTagChip } from '../../core/ui/ServerTagChip';
import { useActiveServerStore } from '../../servers/activeServer';
import {
  armModeration,
  banMemberById,
  kickMemberById,
  timeoutMemberById,
  useModerationStore,
} from '../../servers/members/moderation';
import { orderedRoles, useMyPermissions } from '../../servers/roles/permissions';
import { MemberRoleChips } from '../../servers/roles/RolesDialog';
import { openServer } from '../../servers/rail/serverList';
import { useFriendsStore } from '../friends/friends';
import {
  closeUserProfile,
  messageFromProfile,
  NOTE_LIMIT,
  profileBlocks,
  requestFriendship,
  setUserNote,
  userNote,
} from './profile';
import { CloseButton } from '../../core/ui/IconButton';
import { Modal } from '../../core/ui/Modal';
import { useOverlay } from '../../core/overlays';

// The presets stay in the dialog's chunk, out of the page's first load.
const timeoutPresets: readonly { seconds: number; label: string }[] = [
  { seconds: 300, label: '5 мин' },
  { seconds: 600, label: '10 мин' },
  { seconds: 3600, label: '1 час' },
  { seconds: 86400, label: '1 день' },
  { seconds: 604800, label: '7 дней' },
];

/** The dialog for the profile the overlay store holds, or nothing. */
export function UserProfileDialog() {
  const profile = useOverlay('userProfile');
  if (!profile) return null;
  // A new user gets a fresh dialog: the note field starts from that user's note.
  return <ProfileCard key={profile.id} profile={profile} />;
}

function NoteField({ accountId, userId }: { accountId: string; userId: string }) {
  const [note, setNote] = useState(() => userNote(accountId, userId));
  return (
    <label className="profile-note">
      <span>Заметка (видите только вы)</span>
      <textarea
        value={note}
        maxLength={NOTE_LIMIT}
        placeholder="Оставьте заметку об этом пользователе…"
        onChange={(event) => {
          setNote(event.target.value);
          setUserNote(accountId, userId, event.target.value);
        }}
      />
    </label>
  );
}

function ProfileCard({ profile }: { profile: User }) {
  const me = useAppStore((s) => s.user);
  const zone = useAppStore((s) => s.activeZone);
  const chosen = useAppStore((s) => s.presenceStatus);
  const server = useAppStore((s) => s.servers.find((x) => x.id === s.activeServerId) ?? null);
  const members = useActiveServerStore((s) => s.serverMembers);
  const roles = useActiveServerStore((s) => s.serverRoles);
  const friends = useFriendsStore((s) => s.friends);
  const presences = useShownPresences();
  const permissions = useMyPermissions();
  const pending = useModerationStore((s) => s.pending);

  const member = members.find((m) => m.user_id === profile.id);
  const shownRoles = useMemo(() => orderedRoles(roles), [roles]);
  const blocks = profileBlocks({
    profileId: profile.id,
    userId: me?.id,
    friendIds: new Set(friends.map((f) => f.id)),
    zone,
    server,
    isMember: member !== undefined,
    permissions,
    hasRoles: shownRoles.length > 0,
  });
  const status = blocks.own ? chosen : presences[profile.id]?.status || 'offline';
  const banner = mediaUrl(profile.banner_url);
  const avatar = mediaUrl(profile.avatar_url);
  const avatarFrame = mediaUrl(profile.avatar_frame_url);
  const frame = mediaUrl(profile.profile_frame_url);
  const nameplate = mediaUrl(profile.profile_background_url);
  const armed = (type: 'kick' | 'ban') => pending?.type === type && pending.userId === profile.id;
  const servers = profile.server_count ?? 0;

  return (
    <Modal
      backdrop="gallery-backdrop"
      className={nameplate ? 'profile-dialog panel-surface has-badge' : 'profile-dialog panel-surface'}
      label={`Профиль ${profile.username}`}
      onClose={closeUserProfile}
    >
      {frame && <img className="profile-dialog-frame" src={frame} alt="" aria-hidden="true" />}
      <CloseButton className="profile-dialog-close" onClick={closeUserProfile} />
      <div className={banner ? 'profile-dialog-banner' : 'profile-dialog-banner is-placeholder'}>
        {banner && <img src={banner} alt="" />}
      </div>
      <div className="profile-dialog-body">
        <div className="profile-dialog-avatar">
          {avatar ? <img src={avatar} alt="" /> : <span>{profile.username.charAt(0).toUpperCase()}</span>}
          {avatarFrame && <img className="avatar-frame" src={avatarFrame} alt="" aria-hidden="true" />}
          <span className={`profile-dialog-avatar-dot status-dot is-${status}`} />
        </div>
        <div className={nameplate ? 'profile-dialog-name has-nameplate' : 'profile-dialog-name'}>
          {nameplate && <img className="profile-name-nameplate" src={nameplate} alt="" aria-hidden="true" />}
          <span className="profile-dialog-username">{profile.username}</span>
          <span className="profile-dialog-tag">{`#${profile.discriminator}`}</span>
          <ProfileBadges verified={profile.verified} size={16} />
          <ServerTagChip
            tag={profile.server_tag}
            iconUrl={profile.server_tag_icon_url}
            serverId={profile.server_tag_id}
            onOpen={(serverId) => {
              closeUserProfile();
              openServer(serverId);
            }}
          />
        </div>
        {profile.bio && <p className="profile-dialog-bio">{profile.bio}</p>}
        <div className="profile-facts">
          {profile.created_at && <span>{`С нами с ${formatLongDate(profile.created_at)}`}</span>}
          <span>{pluralRu(servers, 'сервер', 'сервера', 'серверов')}</span>
        </div>
        {blocks.actions && (
          <div className="profile-dialog-actions">
            <button type="button" className="primary-button" onClick={() => void messageFromProfile(profile.id)}>
              Написать сообщение
            </button>
            {blocks.friend ? (
              <span className="profile-dialog-friend-badge">В друзьях</span>
            ) : (
              <button type="button" className="secondary-button" onClick={() => void requestFriendship(profile.id)}>
                Добавить в друзья
              </button>
            )}
          </div>
        )}
        {blocks.roles && member && server && (
          <div className="profile-roles">
            <h3 className="profile-roles-title">Роли на сервере</h3>
            <MemberRoleChips serverId={server.id} member={member} roles={shownRoles} />
          </div>
        )}
        {(blocks.timeout || blocks.kick || blocks.ban) && (
          <div className="profile-moderation">
            <h3>Модерация</h3>
            {blocks.timeout && (
              <div className="profile-timeout">
                {timeoutPresets.map((preset) => (
                  <button
                    type="button"
                    key={preset.seconds}
                    className="secondary-button"
                    title={`Тайм-аут: ${preset.label}`}
                    onClick={() => void timeoutMemberById(profile.id, preset.seconds)}
                  >
                    {preset.label}
                  </button>
                ))}
                <button
                  type="button"
                  className="secondary-button is-clear"
                  onClick={() => void timeoutMemberById(profile.id, 0)}
                >
                  Снять
                </button>
              </div>
            )}
            {(blocks.kick || blocks.ban) && (
              <div className="profile-mod-danger">
                {blocks.kick && (
                  <ArmedButton
                    armed={armed('kick')}
                    label="Исключить"
                    confirm="Точно исключить?"
                    onArm={() => armModeration('kick', profile.id)}
                    onConfirm={() => void kickMemberById(profile.id)}
                  />
                )}
                {blocks.ban && (
                  <ArmedButton
                    armed={armed('ban')}
                    label="Забанить"
                    confirm="Точно забанить?"
                    onArm={() => armModeration('ban', profile.id)}
                    onConfirm={() => void banMemberById(profile.id)}
                  />
                )}
              </div>
            )}
          </div>
        )}
        {blocks.actions && me && <NoteField accountId={me.id} userId={profile.id} />}
      </div>
    </Modal>
  );
}

function ArmedButton(props: {
  armed: boolean;
  label: string;
  confirm: string;
  onArm: () => void;
  onConfirm: () => void;
}) {
  return props.armed ? (
    <button type="button" className="danger-button" onClick={props.onConfirm}>
      {props.confirm}
    </button>
  ) : (
    <button type="button" className="ghost-danger" onClick={props.onArm}>
      {props.label}
    </button>
  );
}
