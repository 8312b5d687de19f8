import { BadgeCheck } from 'lucide-react';

export function ProfileBadges({ verified, size = 14 }: { verified?: boolean | null; size?: number }) {
  if (!verified) return null;
  return (
    <div className="profile-badges" aria-label="Значки профиля">
      <span className="profile-badge is-verified" title="Подтверждённый аккаунт">
        <BadgeCheck size={size} />
      </span>
    </div>
  );
}
