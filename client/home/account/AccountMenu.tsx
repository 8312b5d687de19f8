/** The account menu over the account bar: the presence choice, the profile, what's new and signing out. */
import { LogOut, Pencil, Sparkles, UserRound } from 'lucide-react';
import { useRef } from 'react';
import { signOut } from '../../core/session/session';
import { useAppStore } from '../../core/store';
import { PresenceSwitcher } from '../../core/ui/PresenceSwitcher';
import { onMenuKey } from '../../core/ui/ContextMenu';
import { useFocusLayer } from '../../core/ui/focusLayer';
import { clientVersionLabel, useShellStore } from '../../shell/shellSideState';
import { openReleaseNotes } from '../../shell/updates';
import { openProfileEditor } from '../profile/profileEditorState';

const menuItems = [
  { label: ' Редактировать профиль', icon: Pencil, run: () => useAppStore.getState().setActiveZone('settings') },
  { label: ' Профиль', icon: UserRound, run: openProfileEditor },
  { label: ' Что нового', icon: Sparkles, run: () => void openReleaseNotes() },
  // Every way out runs the features' sign-out hooks: voice leaves and a share stops, the stores empty.
  { label: ' Выйти', icon: LogOut, run: () => void signOut() },
] as const;

export function AccountMenu({
  status,
  onDone,
}: {
  status: Parameters<typeof PresenceSwitcher>[0]['value'];
  onDone: () => void;
}) {
  const version = useShellStore((s) => s.clientVersion);
  // A menu, not a dialog: Tab may leave it, as a click beside it does.
  const menu = useRef<HTMLDivElement>(null);
  const release = useFocusLayer(menu, { trap: false, first: 'control' });
  return (
    <div ref={menu} className="account-status-pop" role="menu" aria-label="Меню аккаунта" onKeyDown={onMenuKey}>
      <div className="account-status-pop-title">Статус</div>
      <PresenceSwitcher
        inMenu
        value={status}
        onChange={(next) => {
          useAppStore.getState().setPresenceStatus(next);
          onDone();
        }}
      />
      <div className="account-menu-items">
        {menuItems.map(({ label, icon: Icon, run }) => (
          <button
            key={label}
            type="button"
            role="menuitem"
            onClick={() => {
              release();
              onDone();
              run();
            }}
          >
            <Icon size={15} aria-hidden="true" />
            {label}
          </button>
        ))}
      </div>
      <div className="account-menu-version">{clientVersionLabel(version)}</div>
    </div>
  );
}
