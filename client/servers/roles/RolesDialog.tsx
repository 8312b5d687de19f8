/** The roles dialog: the role card (owner mode or read-only chips) and the members' role chips. */
import { useEffect, useRef, useState } from 'react';
import { Check, GripVertical, KeyRound, Plus, Shield, Trash2 } from 'lucide-react';
import { useAppStore } from '../../core/store';
import { useActiveServerStore } from '../activeServer';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { hasPermission, orderedRoles, permissionBits, permissionGroups, togglePermission } from './permissions';
import {
  closeRolesDialog,
  createRoleDefault,
  DEFAULT_ROLE_COLOR,
  deleteRoleById,
  recolorRole,
  renameRole,
  ROLE_NAME_LIMIT,
  setRolePermissions,
  startRoleDrag,
  toggleMemberRole,
  useRoleDragStore,
} from './roles';
import type { Member, Role } from '../../core/records';
import { useOverlay } from '../../core/overlays';
import { IconButton } from '../../core/ui/IconButton';
import { CheckboxRow } from '../../core/ui/LabelledSelect';

const MUTED_DOT = 'var(--text-muted)';

/**
 * The colour picker reports while the user drags through it; only the committed colour is sent.
 * Keyed by the role's colour, so a new colour from the service starts it afresh.
 */
function RoleColour({ role, onCommit }: { role: Role; onCommit: (colour: string) => void }) {
  const [shown, setShown] = useState(role.color ?? DEFAULT_ROLE_COLOR);
  const input = useRef<HTMLInputElement>(null);
  const commit = useRef(onCommit);
  useEffect(() => {
    commit.current = onCommit;
  });
  useEffect(() => {
    const el = input.current;
    if (!el) return;
    // React's onChange fires on every step; the native change event fires once, on commit.
    const committed = () => commit.current(el.value);
    el.addEventListener('change', committed);
    return () => el.removeEventListener('change', committed);
  }, []);
  return (
    <label className="role-color" title="Цвет роли">
      <span className="role-dot" style={{ background: role.color ? shown : MUTED_DOT }} />
      <input
        ref={input}
        type="color"
        aria-label="Цвет роли"
        value={shown}
        onChange={(event) => setShown(event.target.value)}
      />
    </label>
  );
}

/** Keyed by the role's name, so the field is set afresh whenever the name changes. */
function RoleName({ role, onRename }: { role: Role; onRename: (text: string) => void }) {
  const [text, setText] = useState(role.name);
  const cancelled = useRef(false);
  const leave = () => {
    const trimmed = text.trim();
    if (!cancelled.current && trimmed && trimmed !== role.name) onRename(trimmed);
    else setText(role.name);
    cancelled.current = false;
  };
  return (
    <input
      className="role-name-input"
      aria-label="Название роли"
      value={text}
      maxLength={ROLE_NAME_LIMIT}
      onChange={(event) => setText(event.target.value)}
      onBlur={leave}
      onKeyDown={(event) => {
        if (event.key !== 'Enter' && event.key !== 'Escape') return;
        event.preventDefault();
        cancelled.current = event.key === 'Escape';
        event.currentTarget.blur();
      }}
    />
  );
}

function PermissionPanel({ role, onToggle }: { role: Role; onToggle: (bit: number) => void }) {
  const set = role.permissions ?? 0;
  return (
    <div className="role-perms">
      {permissionGroups.map((group) => (
        <div key={group} className="role-perm-group">
          <div className="role-perm-group-title">{group}</div>
          <div className="role-perm-grid">
            {permissionBits
              .filter((b) => b.group === group)
              .map((b) => (
                <CheckboxRow
                  key={b.key}
                  className="role-perm checkbox-row"
                  checked={hasPermission(set, b.value)}
                  onChange={() => onToggle(b.value)}
                >
                  {b.label}
                </CheckboxRow>
              ))}
          </div>
        </div>
      ))}
    </div>
  );
}

export interface RolesCardProps {
  serverId: string;
  roles: readonly Role[];
  owner: boolean;
}

export function RolesCard({ serverId, roles, owner }: RolesCardProps) {
  const [openPanel, setOpenPanel] = useState<string | null>(null);
  const { draggingRoleId, dragOverRoleId } = useRoleDragStore();

  if (!owner) {
    if (roles.length === 0) return null;
    return (
      <div className="roles-card">
        <div className="roles-card-head">Роли</div>
        <div className="roles-list">
          {roles.map((role) => (
            <span key={role.id} className="role-chip">
              <span className="role-dot" style={{ background: role.color ?? MUTED_DOT }} />
              <span className="role-chip-name" style={role.color ? { color: role.color } : undefined}>
                {role.name}
              </span>
            </span>
          ))}
        </div>
      </div>
    );
  }

  const rowClass = (id: string) =>
    ['role-row', draggingRoleId === id && 'is-dragging', dragOverRoleId === id && 'is-drop-target']
      .filter(Boolean)
      .join(' ');

  return (
    <div className="roles-card">
      <div className="roles-card-head">
        <span>Роли</span>
        <IconButton
          className="icon-button roles-add"
          label="Создать роль"
          onClick={() => void createRoleDefault(serverId)}
        >
          <Plus size={16} />
        </IconButton>
      </div>
      {roles.length === 0 && <p className="roles-empty">Ролей пока нет — создайте первую.</p>}
      <div className="roles-list">
        {roles.map((role) => (
          <div key={role.id}>
            <div className={rowClass(role.id)} data-role-id={role.id}>
              <span
                className="role-grip"
                title="Перетащить для изменения порядка"
                onMouseDown={(event) => startRoleDrag(event, serverId, role.id)}
              >
                <GripVertical size={16} />
              </span>
              <RoleColour
                key={role.color ?? ''}
                role={role}
                onCommit={(colour) => void recolorRole(serverId, role.id, colour)}
              />
              <RoleName key={role.name} role={role} onRename={(text) => void renameRole(serverId, role.id, text)} />
              <div className="role-actions">
                <IconButton
                  className={openPanel === role.id ? 'icon-button is-active' : 'icon-button'}
                  label="Права роли"
                  onClick={() => setOpenPanel((open) => (open === role.id ? null : role.id))}
                >
                  <KeyRound size={16} />
                </IconButton>
                <IconButton
                  className="icon-button"
                  label="Удалить роль"
                  onClick={() => void deleteRoleById(serverId, role.id)}
                >
                  <Trash2 size={16} />
                </IconButton>
              </div>
            </div>
            {openPanel === role.id && (
              <PermissionPanel
                role={role}
                onToggle={(bit) =>
                  void setRolePermissions(serverId, role.id, togglePermission(role.permissions ?? 0, bit))
                }
              />
            )}
          </div>
        ))}
      </div>
    </div>
  );
}

/**
 * A member's role chips: a held role is on, with a check and its colour; another shows a plus. A
 * click gives or takes the role.
 */
export function MemberRoleChips({
  serverId,
  member,
  roles,
}: {
  serverId: string;
  member: Member;
  roles: readonly Role[];
}) {
  const held = new Set(member.role_ids ?? []);
  return (
    <div className="profile-roles-list">
      {roles.map((role) => {
        const on = held.has(role.id);
        const colour = on && role.color ? role.color : undefined;
        return (
          <button
            key={role.id}
            type="button"
            className={on ? 'profile-role-chip is-on' : 'profile-role-chip'}
            aria-pressed={on}
            style={colour ? { borderColor: colour, color: colour } : undefined}
            onClick={() => void toggleMemberRole(serverId, member.user_id, role.id, !on)}
          >
            <span className="role-dot" style={{ background: role.color ?? MUTED_DOT }} />
            {role.name}
            {on ? <Check size={14} /> : <Plus size={14} />}
          </button>
        );
      })}
    </div>
  );
}

export function RolesDialog({ serverId, onClose }: { serverId: string; onClose: () => void }) {
  const ownerId = useAppStore((s) => s.servers.find((x) => x.id === serverId)?.owner_id);
  const userId = useAppStore((s) => s.user?.id);
  const roles = orderedRoles(useActiveServerStore((s) => s.serverRoles));
  const owner = ownerId !== undefined && ownerId === userId;
  return (
    // A role's name reads as a label until it is edited: the dialog opens on its first control.
    <DialogFrame icon={<Shield size={24} />} title="Роли сервера" onClose={onClose} wide first="control">
      <div className="roles-dialog">
        <p className="roles-dialog-hint">
          Перетаскивайте роли за ⠿ для порядка (выше — важнее). Цвет высшей роли — цвет ника участника.
        </p>
        <RolesCard serverId={serverId} roles={roles} owner={owner} />
      </div>
    </DialogFrame>
  );
}

/** Shows the roles dialog while its server is the active one. */
export function RolesDialogConnected() {
  const serverId = useOverlay('roles');
  const activeServerId = useAppStore((s) => s.activeServerId);
  const elsewhere = serverId !== undefined && serverId !== activeServerId;
  useEffect(() => {
    if (elsewhere) closeRolesDialog();
  }, [elsewhere]);
  if (!serverId || elsewhere) return null;
  return <RolesDialog serverId={serverId} onClose={closeRolesDialog} />;
}
