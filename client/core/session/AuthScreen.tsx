import { useState, type FormEvent } from 'react';
import { api, apiOrigin, errorText } from '../api';
import { BrandLockup, WindowHeading } from '../ui/BrandLockup';
import { sessionFromPair } from './session';
import { isShell } from '../../framework/global';
import { useAppStore } from '../store';
import type { ThemeMode } from '../records';
import { ThemeSwitcher } from '../ui/ThemeSwitcher';
import { useAuthMotion } from './authMotion';
import { CheckboxRow } from '../ui/LabelledSelect';

export const authTexts = {
  login: 'Вход',
  register: 'Регистрация',
  createAccount: 'Создать аккаунт',
  verify: 'Подтвердить',
  forgot: 'Получить token',
  reset: 'Сменить пароль',
  passwordUpdated: 'Пароль обновлен. Войдите с новым паролем.',
  requestError: 'Ошибка запроса',
  resendCode: 'Отправить код ещё раз',
  forgotPassword: 'Восстановить пароль',
  backToLogin: 'Вернуться ко входу',
  newPassword: 'новый пароль',
  password: 'пароль',
  verificationCode: 'код подтверждения',
  resetToken: 'token восстановления',
  twoFactorCode: '2FA или recovery code',
  greetingTitle: 'Добро пожаловать в Зорвант',
  greetingSubtitle: 'Общайтесь с друзьями и командой на своей орбите',
} as const;

const TERMS_REQUIRED = 'Нужно принять пользовательское соглашение, политику приватности и правила сервиса.';
const AGE_REQUIRED = 'Сервис доступен с 16 лет — подтвердите возраст.';
const CODE_RESENT = 'Код подтверждения отправлен повторно.';
const RESEND_FAILED = 'Не удалось отправить код';

type Mode = 'login' | 'register' | 'verify' | 'forgot' | 'reset';

const submitLabels: Record<Mode, string> = {
  login: authTexts.login,
  register: authTexts.createAccount,
  verify: authTexts.verify,
  forgot: authTexts.forgot,
  reset: authTexts.reset,
};

// Top and left offsets of the background's stars, in per cent of the window.
const stars: [number, number][] = [
  [18, 12],
  [72, 8],
  [24, 86],
  [64, 90],
  [88, 48],
  [10, 52],
];

// Inside the shell a relative link would point into the app origin, where these documents are not
// embedded; the API host serves them.
function documentLink(path: string): string {
  return isShell() && apiOrigin ? apiOrigin + path : path;
}

export interface AuthScreenProps {
  notice: string | null;
  setNotice: (text: string | null) => void;
  themeMode: ThemeMode;
  setThemeMode: (mode: ThemeMode) => void;
}

export function AuthScreen({ notice, setNotice, themeMode, setThemeMode }: AuthScreenProps) {
  const setSession = useAppStore((s) => s.setSession);
  const [mode, setMode] = useState<Mode>('login');
  const [email, setEmail] = useState('');
  const [username, setUsername] = useState('');
  const [password, setPassword] = useState('');
  const [code, setCode] = useState('');
  const [totp, setTotp] = useState('');
  const [resetToken, setResetToken] = useState('');
  const [termsAccepted, setTermsAccepted] = useState(false);
  const [ageConfirmed, setAgeConfirmed] = useState(false);
  const { ref: screenRef, className: screenClass } = useAuthMotion();

  const signIn = (pair: Parameters<typeof sessionFromPair>[0]) => {
    const session = sessionFromPair(pair);
    if (session) setSession(session);
    else setNotice(authTexts.requestError);
  };

  const submit = async (event: FormEvent) => {
    event.preventDefault();
    setNotice(null);
    try {
      switch (mode) {
        case 'login':
          signIn(await api.login({ email, password, totp_code: totp.trim() || undefined }));
          break;
        case 'register':
          if (!termsAccepted) return setNotice(TERMS_REQUIRED);
          if (!ageConfirmed) return setNotice(AGE_REQUIRED);
          await api.register({ username, email, password, accepted_terms: true });
          setMode('verify');
          break;
        case 'verify':
          signIn(await api.verifyEmail({ email, code }));
          break;
        case 'forgot':
          await api.forgotPassword(email);
          setMode('reset');
          break;
        case 'reset':
          await api.resetPassword({ token: resetToken, password });
          setResetToken('');
          setPassword('');
          setMode('login');
          setNotice(authTexts.passwordUpdated);
          break;
      }
    } catch (failure) {
      setNotice(errorText(failure, authTexts.requestError));
    }
  };

  const resend = async () => {
    const address = email.trim();
    if (!address) return;
    setNotice(null);
    try {
      await api.resendVerificationEmail(address);
      setNotice(CODE_RESENT);
    } catch (failure) {
      setNotice(errorText(failure, RESEND_FAILED));
    }
  };

  return (
    <main ref={screenRef} className={screenClass}>
      <WindowHeading />
      <div className="auth-orbit-bg" aria-hidden="true">
        <div className="auth-orbit-ring auth-orbit-ring-1">
          <span className="auth-orbit-satellite" />
        </div>
        <div className="auth-orbit-ring auth-orbit-ring-2">
          {/* The dashes turn by a repaint of the circle: a turning layer of the ring's size costs a
              whole frame's composite under a software-rendered desktop. 481 dashes of 3 px. */}
          <svg className="auth-orbit-dashes" viewBox="0 0 920 920">
            <circle cx="919.5" cy="919.5" r="459.5" pathLength="2886" />
          </svg>
        </div>
        {stars.map(([top, left]) => (
          <span key={`${top}-${left}`} className="auth-orbit-star" style={{ top: `${top}%`, left: `${left}%` }} />
        ))}
      </div>
      <form className="auth-panel panel-surface" onSubmit={submit}>
        <ThemeSwitcher value={themeMode} onChange={setThemeMode} />
        <div className="auth-brand">
          <BrandLockup />
        </div>
        <div className="auth-greeting">
          <strong>{authTexts.greetingTitle}</strong>
          <span>{authTexts.greetingSubtitle}</span>
        </div>
        <div className="segmented">
          <button type="button" className={mode === 'login' ? 'is-active' : undefined} onClick={() => setMode('login')}>
            {authTexts.login}
          </button>
          <button
            type="button"
            className={mode === 'register' || mode === 'verify' ? 'is-active' : undefined}
            onClick={() => setMode('register')}
          >
            {authTexts.register}
          </button>
        </div>
        {mode === 'register' && (
          <input
            name="username"
            placeholder="username"
            autoComplete="username"
            value={username}
            onChange={(e) => setUsername(e.target.value)}
          />
        )}
        {mode !== 'reset' && (
          <input
            type="email"
            name="email"
            placeholder="email"
            autoComplete="email"
            value={email}
            onChange={(e) => setEmail(e.target.value)}
          />
        )}
        {(mode === 'login' || mode === 'register' || mode === 'reset') && (
          <input
            type="password"
            name="password"
            placeholder={mode === 'reset' ? authTexts.newPassword : authTexts.password}
            autoComplete={mode === 'login' ? 'current-password' : 'new-password'}
            value={password}
            onChange={(e) => setPassword(e.target.value)}
          />
        )}
        {mode === 'login' && (
          <input
            name="totp"
            placeholder={authTexts.twoFactorCode}
            inputMode="numeric"
            autoComplete="one-time-code"
            value={totp}
            onChange={(e) => setTotp(e.target.value)}
          />
        )}
        {mode === 'register' && (
          <>
            <CheckboxRow className="auth-terms-check" checked={termsAccepted} onChange={setTermsAccepted}>
              <span>
                Принимаю{' '}
                <a href={documentLink('/terms.html')} target="_blank" rel="noreferrer">
                  соглашение
                </a>
                ,{' '}
                <a href={documentLink('/privacy.html')} target="_blank" rel="noreferrer">
                  политику приватности
                </a>{' '}
                и{' '}
                <a href={documentLink('/rules.html')} target="_blank" rel="noreferrer">
                  правила
                </a>
              </span>
            </CheckboxRow>
            <CheckboxRow className="auth-terms-check" checked={ageConfirmed} onChange={setAgeConfirmed}>
              <span>Мне исполнилось 16 лет</span>
            </CheckboxRow>
          </>
        )}
        {mode === 'verify' && (
          <input
            name="code"
            placeholder={authTexts.verificationCode}
            autoComplete="one-time-code"
            value={code}
            onChange={(e) => setCode(e.target.value)}
          />
        )}
        {mode === 'reset' && (
          <input
            name="resetToken"
            placeholder={authTexts.resetToken}
            value={resetToken}
            onChange={(e) => setResetToken(e.target.value)}
          />
        )}
        {notice && <div className="notice is-error">{notice}</div>}
        <button type="submit" className="primary-button">
          {submitLabels[mode]}
        </button>
        {mode === 'verify' && (
          <button type="button" className="ghost-button" onClick={resend}>
            {authTexts.resendCode}
          </button>
        )}
        {mode === 'login' && (
          <button type="button" className="ghost-button" onClick={() => setMode('forgot')}>
            {authTexts.forgotPassword}
          </button>
        )}
        {(mode === 'forgot' || mode === 'reset') && (
          <button type="button" className="ghost-button" onClick={() => setMode('login')}>
            {authTexts.backToLogin}
          </button>
        )}
      </form>
    </main>
  );
}
