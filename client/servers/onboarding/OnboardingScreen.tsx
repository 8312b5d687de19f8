/**
 * The first screen of a signed-in user without servers: create a server from a template, join one
 * by invite, or go home. It replaces the whole main window and keeps no state beyond its steps.
 */
import { useState, type ReactNode } from 'react';
import { LayoutTemplate, Link2, LogOut, MessageCircle, Plus, Server } from 'lucide-react';
import { errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import type { ThemeMode } from '../../core/types';
import { BrandLockup } from '../../core/ui/BrandLockup';
import { ThemeSwitcher } from '../../core/ui/ThemeSwitcher';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { shortInviteHost } from '../rail/invites';
import { SERVER_NAME_LIMIT } from '../rail/serverList';
import { serverTemplates, type ServerTemplate, type ServerTemplateId } from '../rail/serverTemplates';
import { IconButton } from '../../core/ui/IconButton';

export interface OnboardingScreenProps {
  /** The user's name, "#" and discriminator. */
  label: string;
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
  onCreate: (name: string, templateId: ServerTemplateId) => Promise<void>;
  onJoin: (text: string) => Promise<void>;
  onEnterHome: () => void;
  onSignOut: () => void;
  /** The notice text, shown as the error line. */
  notice: string | null;
}

type Step = { kind: 'actions' } | { kind: 'template' } | { kind: 'name'; template: ServerTemplate } | { kind: 'join' };

function ErrorLine({ notice }: { notice: string | null }) {
  return notice ? <div className="notice is-error">{notice}</div> : null;
}

function Action({ icon, title, text, onClick }: { icon: ReactNode; title: string; text: string; onClick: () => void }) {
  return (
    <button type="button" className="welcome-action" onClick={onClick}>
      {icon}
      <strong>{title}</strong>
      <span>{text}</span>
    </button>
  );
}

interface FieldStepProps {
  icon: ReactNode;
  title: string;
  label: string;
  placeholder: string;
  maxLength?: number;
  text: string;
  submitLabel: string;
  busyLabel: string;
  notice: string | null;
  onClose: () => void;
  /** Called with the trimmed value; a failure goes to the notice and the step stays open. */
  onSubmit: (value: string) => Promise<void>;
  fallbackError: string;
}

function FieldStep(props: FieldStepProps) {
  const [value, setValue] = useState('');
  const [busy, setBusy] = useState(false);
  const trimmed = value.trim();
  const submit = async () => {
    if (!trimmed || busy) return;
    setBusy(true);
    try {
      await props.onSubmit(trimmed);
    } catch (error) {
      setNotice(errorText(error, props.fallbackError));
    } finally {
      setBusy(false);
    }
  };
  return (
    <DialogFrame icon={props.icon} title={props.title} onClose={props.onClose} onSubmit={() => void submit()}>
      <label>
        {props.label}
        <input
          value={value}
          autoFocus
          maxLength={props.maxLength}
          placeholder={props.placeholder}
          onChange={(event) => setValue(event.target.value)}
        />
      </label>
      <p className="hint">{props.text}</p>
      <ErrorLine notice={props.notice} />
      <button type="submit" className="primary-button" disabled={!trimmed || busy}>
        {busy ? props.busyLabel : props.submitLabel}
      </button>
    </DialogFrame>
  );
}

export function OnboardingScreen(props: OnboardingScreenProps) {
  const { label, themeMode, setThemeMode, onCreate, onJoin, onEnterHome, onSignOut, notice } = props;
  const [step, setStep] = useState<Step>({ kind: 'actions' });
  const back = () => setStep({ kind: 'actions' });

  return (
    <main className="welcome-screen" data-view="onboarding">
      <section className="welcome-panel">
        <div className="welcome-topbar">
          <BrandLockup />
          <ThemeSwitcher value={themeMode} onChange={setThemeMode} />
          <IconButton className="icon-button" label="Выйти" onClick={onSignOut}>
            <LogOut size={18} />
          </IconButton>
        </div>
        <div className="welcome-copy">
          <small>{label}</small>
          <h1>Добро пожаловать в Зорвант</h1>
          <p>Чтобы начать, создайте свое пространство, войдите по приглашению или откройте личные сообщения.</p>
        </div>
        {step.kind === 'actions' && <ErrorLine notice={notice} />}
        <div className="welcome-actions">
          <Action
            icon={<Plus size={22} />}
            title="Создать сервер"
            text="Для друзей, команды или сообщества"
            onClick={() => setStep({ kind: 'template' })}
          />
          <Action
            icon={<Link2 size={22} />}
            title="Вступить по приглашению"
            text="Введите код или ссылку от другого пользователя"
            onClick={() => setStep({ kind: 'join' })}
          />
          <Action
            icon={<MessageCircle size={22} />}
            title="Перейти в личные сообщения"
            text="Друзья и DM без выбора сервера"
            onClick={onEnterHome}
          />
        </div>
        <button type="button" className="welcome-skip link-button" onClick={onEnterHome}>
          Пропустить — сервер можно создать позже
        </button>
      </section>

      {step.kind === 'template' && (
        <DialogFrame icon={<LayoutTemplate size={24} />} title="Выберите шаблон" onClose={back}>
          <div className="welcome-templates welcome-template-grid">
            {serverTemplates.map((template) => (
              <button
                key={template.id}
                type="button"
                className="welcome-template-card"
                data-template={template.id}
                onClick={() => setStep({ kind: 'name', template })}
              >
                <strong>{template.label}</strong>
                <span>{template.description}</span>
              </button>
            ))}
          </div>
        </DialogFrame>
      )}
      {step.kind === 'name' && (
        <FieldStep
          icon={<Server size={24} />}
          title="Создать сервер"
          label="Название сервера"
          placeholder="Например: Команда Зорванта"
          maxLength={SERVER_NAME_LIMIT}
          text="После создания сервер сразу получит текстовый канал #общий и каналы выбранного шаблона."
          submitLabel="Создать"
          busyLabel="Создание..."
          fallbackError="Не удалось создать сервер"
          notice={notice}
          onClose={back}
          onSubmit={(name) => onCreate(name, step.template.id)}
        />
      )}
      {step.kind === 'join' && (
        <FieldStep
          icon={<Link2 size={24} />}
          title="Вступить по приглашению"
          label="Код или ссылка приглашения"
          placeholder={`${shortInviteHost}/abc123 или abc123`}
          text="Если вам прислали ссылку, можно вставить ее целиком."
          submitLabel="Вступить"
          busyLabel="Вход..."
          fallbackError="Не удалось вступить на сервер"
          notice={notice}
          onClose={back}
          onSubmit={onJoin}
        />
      )}
    </main>
  );
}
