/** The home zone: the sidebar with friends, quests and the conversations, and the main column. */
import { Plus, Trophy, Users } from 'lucide-react';
import { useMemo, type ReactNode } from 'react';
import { errorText } from '../../core/api';
import { setNotice, useNoticeStore } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { lazyView } from '../../core/ui/lazyView';
import { openServer } from '../../servers/rail/serverList';
import {
  closeDm,
  createGroupDmChat,
  openDmWith,
  openExistingDm,
  sendDm,
  setDmDraft,
  useConversationsStore,
} from '../conversations/conversations';
import { dmTitle } from '../conversations/dmRows';
import {
  acceptRequest,
  blockFriend,
  declineRequest,
  friendsWithStatus,
  removeFriend,
  submitFriendRequest,
  unblock,
  useFriendsStore,
} from '../friends/friends';
import { FriendsPanel, RequestsBadge } from '../friends/FriendsPanel';
import { HomeAd } from './HomeAd';
import { IconButton } from '../../core/ui/IconButton';
import { closeOverlay, openOverlay, useClosedWithView, useOverlay } from '../../core/overlays';

// A conversation and the group dialog are chunks of their own: the zone opens on the friends panel.
const DmView = lazyView(() => import('../conversations/DmView').then((m) => m.DmView));
const GroupDmDialog = lazyView(() => import('../conversations/GroupDmDialog').then((m) => m.GroupDmDialog));

/** What other views put into the zone; each slot left out keeps its stand-in. */
export interface HomeZoneSlots {
  /** The home advertisement block. */
  advertisement?: ReactNode;
}

export interface HomeZoneProps {
  slots?: HomeZoneSlots;
  /** Opens the profile dialog of a user; names are plain buttons until one is given. */
  onOpenProfile?: (userId: string) => void;
}

const ignore = () => undefined;

function openDmFromPanel(friendId: string): void {
  openDmWith(friendId).catch((error) => setNotice(errorText(error, 'Не удалось открыть диалог')));
}

declare module '../../core/overlays' {
  interface OverlayKinds {
    groupDm: true;
  }
}

export function HomeZone({ slots = {}, onOpenProfile = ignore }: HomeZoneProps) {
  const user = useAppStore((s) => s.user);
  const notice = useNoticeStore((s) => s.notice);
  const { friends, friendRequests, blockedUsers, friendStatuses } = useFriendsStore();
  const { dmChannels, activeDm, dmMessages, dmMessagesOf, dmLoading, dmDraft, dmSending } = useConversationsStore();
  const groupDialogOpen = useOverlay('groupDm') !== undefined;
  useClosedWithView('groupDm');
  const shownFriends = useMemo(() => friendsWithStatus(friends, friendStatuses), [friends, friendStatuses]);

  const openGroupDialog = () => {
    if (friends.length > 0) openOverlay('groupDm');
  };
  // Messages held for another conversation never show under this one's header.
  const messages = activeDm && dmMessagesOf === activeDm.id ? dmMessages : [];

  return (
    <main className="home-zone">
      <nav className="home-sidebar" aria-label="Личные сообщения">
        <button
          type="button"
          className={activeDm ? 'home-friends-link' : 'home-friends-link is-active'}
          onClick={closeDm}
        >
          <Users size={18} aria-hidden="true" />
          <span>Друзья</span>
          <RequestsBadge count={friendRequests.length} />
        </button>
        <button type="button" className="home-nav-link" onClick={() => useAppStore.getState().setActiveZone('quests')}>
          <Trophy size={18} aria-hidden="true" />
          <span>Задания</span>
          <small className="home-nav-soon">скоро</small>
        </button>
        <div className="home-dm-heading">
          <span>Личные сообщения</span>
          <IconButton className="bare-icon-button" label="Создать групповой чат" onClick={openGroupDialog}>
            <Plus size={16} />
          </IconButton>
        </div>
        <div className="home-dm-list">
          {dmChannels.length === 0 ? (
            <p className="home-dm-empty">Пока нет диалогов</p>
          ) : (
            dmChannels.map((dm) => {
              const title = dmTitle(dm);
              return (
                <button
                  type="button"
                  key={dm.id}
                  className={dm.id === activeDm?.id ? 'home-dm-item is-active' : 'home-dm-item'}
                  data-dm-id={dm.id}
                  title={title}
                  onClick={() => void openExistingDm(dm)}
                >
                  <span className="home-dm-avatar" aria-hidden="true">
                    {title.charAt(0).toUpperCase()}
                  </span>
                  <span className="home-dm-title">{title}</span>
                </button>
              );
            })
          )}
        </div>
      </nav>
      <div className="home-main">
        {notice && <div className="notice">{notice}</div>}
        {activeDm ? (
          <DmView
            key={activeDm.id}
            conversation={activeDm}
            messages={messages}
            loading={dmLoading}
            draft={dmDraft}
            sending={dmSending}
            user={user}
            friends={friends}
            onSetDraft={setDmDraft}
            onSendDm={() => void sendDm()}
            onCreateGroupDm={openGroupDialog}
            onOpenTaggedServer={openServer}
          />
        ) : (
          <FriendsPanel
            friends={shownFriends}
            friendRequests={friendRequests}
            blockedUsers={blockedUsers}
            currentUserId={user?.id}
            onSubmitAddFriend={submitFriendRequest}
            onAcceptRequest={(id) => void acceptRequest(id)}
            onDeleteRequest={(id) => void declineRequest(id)}
            onOpenProfile={onOpenProfile}
            onOpenTaggedServer={openServer}
            onOpenDm={openDmFromPanel}
            onDeleteFriend={(id) => void removeFriend(id)}
            onBlockUser={(id) => void blockFriend(id)}
            onUnblockUser={(id) => void unblock(id)}
          />
        )}
      </div>
      {slots.advertisement ?? <HomeAd />}
      {groupDialogOpen && (
        <GroupDmDialog friends={friends} onClose={() => closeOverlay('groupDm')} onSubmit={createGroupDmChat} />
      )}
    </main>
  );
}
