/** The bans dialog and the audit-log dialog, each over the list loaded when it opened. */
import { Ban as BanIcon, History } from 'lucide-react';
import { formatShortDateTime } from '../../core/format';
import { useActiveServerStore } from '../activeServer';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { useOverlay } from '../../core/overlays';
import { closeAuditLog, closeBans, resolveUserName, unbanMemberById, useModerationStore } from './moderation';
import type { AuditEntry, Ban } from '../../core/records';

// The actions' words stay in the dialogs' chunk, out of the page's first load.
const auditActionLabels: Readonly<Record<string, string>> = {
  'member.kick': 'исключил участника',
  'member.ban': 'забанил участника',
  'member.unban': 'разбанил участника',
  'member.timeout': 'выдал тайм-аут',
  'member.timeout.clear': 'снял тайм-аут',
  'member.mute': 'замьютил в голосе',
  'member.unmute': 'снял мьют',
  'member.deafen': 'отключил звук',
  'member.undeafen': 'включил звук',
};

export function BansDialog({ bans, onClose }: { bans: readonly Ban[]; onClose: () => void }) {
  return (
    <DialogFrame icon={<BanIcon size={20} />} title="Забаненные участники" onClose={onClose}>
      {bans.length === 0 ? (
        <p className="bans-empty">Забаненных участников нет.</p>
      ) : (
        <div className="bans-list">
          {bans.map((ban) => (
            <div className="ban-row" key={ban.user_id}>
              <div className="ban-info">
                <strong>{`${ban.username}#${ban.discriminator}`}</strong>
                {ban.reason && <span>{ban.reason}</span>}
              </div>
              <button type="button" className="secondary-button" onClick={() => void unbanMemberById(ban.user_id)}>
                Разбанить
              </button>
            </div>
          ))}
        </div>
      )}
    </DialogFrame>
  );
}

/** The time of an entry, or a dash when the service's text is not a readable date. */
export function auditTime(createdAt: string): string {
  return formatShortDateTime(createdAt) || '—';
}

export function AuditLogDialog({
  entries,
  nameOf,
  onClose,
}: {
  entries: readonly AuditEntry[];
  nameOf: (id: string | null) => string;
  onClose: () => void;
}) {
  return (
    <DialogFrame icon={<History size={20} />} title="Журнал аудита" onClose={onClose}>
      {entries.length === 0 ? (
        <p className="bans-empty">Записей пока нет.</p>
      ) : (
        <div className="audit-list">
          {entries.map((entry) => (
            <div className="audit-row" key={entry.id}>
              <div className="audit-main">
                <strong>{nameOf(entry.actor_id)}</strong> {auditActionLabels[entry.action] ?? entry.action}
                {entry.target_user_id && (
                  <>
                    {' '}
                    <strong>{nameOf(entry.target_user_id)}</strong>
                  </>
                )}
              </div>
              {entry.reason && <div className="audit-reason">{`— ${entry.reason}`}</div>}
              <time className="audit-time">{auditTime(entry.created_at)}</time>
            </div>
          ))}
        </div>
      )}
    </DialogFrame>
  );
}

/** Both dialogs, shown while open. */
export function ModerationDialogs() {
  const { bans, audit } = useModerationStore();
  const bansOpen = useOverlay('bans') !== undefined;
  const auditOpen = useOverlay('auditLog') !== undefined;
  // The log's names come from the member list too: a reload of it draws them again.
  useActiveServerStore((s) => s.serverMembers);
  return (
    <>
      {bansOpen && <BansDialog bans={bans} onClose={closeBans} />}
      {auditOpen && <AuditLogDialog entries={audit} nameOf={resolveUserName} onClose={closeAuditLog} />}
    </>
  );
}
