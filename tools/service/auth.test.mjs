import assert from 'node:assert/strict';
import { after, before, describe, SEED_ACCOUNTS, startTestService, test } from './testkit.mjs';
import { SEED_RECOVERY_CODES, SEED_TOTP_SECRET } from './seed.mjs';
import { totpCode } from './util.mjs';

// One clock for the whole file, moved by hand, so expiry is tested without waiting.
let clock = Date.parse('2026-12-16T10:00:00Z');
let svc;

before(async () => {
  svc = await startTestService({ now: () => clock, accessTtlMs: 60_000 });
});
after(() => svc.close());

const mail = async (email, kind) => (await svc.admin(`mail?email=${encodeURIComponent(email)}&kind=${kind}`)).json;

describe('registration and e-mail confirmation', () => {
  test('register, read the code from the mailbox, confirm and sign in', async () => {
    const body = { username: 'Ирина', email: 'irina@zorvant.test', password: 'irina-password', accepted_terms: true };
    assert.equal((await svc.api('POST', '/auth/register', { body })).status, 204);

    const early = await svc.api('POST', '/auth/login', { body: { email: body.email, password: body.password } });
    assert.equal(early.status, 403);
    assert.match(early.json.error.message, /E-mail не подтверждён/);

    const wrong = await svc.api('POST', '/auth/email/verify', { body: { email: body.email, code: '000000x' } });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error.message, 'Неверный или просроченный код подтверждения');

    const { code } = await mail(body.email, 'verification');
    const ok = await svc.api('POST', '/auth/email/verify', { body: { email: body.email, code } });
    assert.equal(ok.status, 200);
    const me = await svc.api('GET', '/users/@me', { token: ok.json.access_token });
    assert.equal(me.json.username, 'Ирина');
    assert.equal(me.json.verified, true);
    assert.match(me.json.discriminator, /^\d{4}$/);

    // The code is spent once used.
    const again = await svc.api('POST', '/auth/email/verify', { body: { email: body.email, code } });
    assert.equal(again.status, 400);
  });

  test('a resent code replaces the old one; an expired code is refused', async () => {
    const email = 'pavel@zorvant.test';
    await svc.api('POST', '/auth/register', {
      body: { username: 'Павел', email, password: 'pavel-password', accepted_terms: true },
    });
    const first = (await mail(email, 'verification')).code;
    assert.equal((await svc.api('POST', '/auth/email/resend', { body: { email } })).status, 204);
    const second = (await mail(email, 'verification')).code;
    if (first !== second) {
      assert.equal((await svc.api('POST', '/auth/email/verify', { body: { email, code: first } })).status, 400);
    }
    clock += 16 * 60_000;
    assert.equal((await svc.api('POST', '/auth/email/verify', { body: { email, code: second } })).status, 400);
  });

  test('refused registrations carry the reason', async () => {
    const base = { username: 'Гость', email: 'guest@zorvant.test', password: 'guest-password', accepted_terms: true };
    const cases = [
      [{ ...base, email: SEED_ACCOUNTS.demo.email.toUpperCase() }, 409, 'Этот e-mail уже зарегистрирован'],
      [{ ...base, password: 'short' }, 400, 'Пароль должен быть не короче 8 символов'],
      [
        { ...base, accepted_terms: false },
        400,
        'Нужно принять пользовательское соглашение, политику приватности и правила сервиса.',
      ],
      [{ ...base, email: 'not-an-address' }, 400, 'Некорректный e-mail'],
    ];
    for (const [body, status, message] of cases) {
      const r = await svc.api('POST', '/auth/register', { body });
      assert.equal(r.status, status, JSON.stringify(body));
      assert.equal(r.json.error.message, message);
    }
  });
});

describe('sign-in', () => {
  test('a wrong password and an unknown address get the same answer, never a 401', async () => {
    for (const body of [
      { email: SEED_ACCOUNTS.demo.email, password: 'nope-nope' },
      { email: 'nobody@zorvant.test', password: 'demo-password' },
    ]) {
      const r = await svc.api('POST', '/auth/login', { body });
      assert.equal(r.status, 400);
      assert.equal(r.json.error.message, 'Неверный e-mail или пароль');
    }
  });

  test('the second factor: required, wrong, mailed code, authenticator code, recovery code once', async () => {
    const { email, password } = SEED_ACCOUNTS.totp;
    const without = await svc.api('POST', '/auth/login', { body: { email, password } });
    assert.equal(without.status, 403);
    assert.equal(without.json.error.message, 'Требуется код двухфакторной аутентификации');

    const wrong = await svc.api('POST', '/auth/login', {
      body: { email, password, totp_code: '000000' === totpCode(SEED_TOTP_SECRET, clock) ? '111111' : '000000' },
    });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error.message, 'Неверный код двухфакторной аутентификации');

    const mailed = (await mail(email, 'second-factor')).code;
    assert.equal(
      (await svc.api('POST', '/auth/login', { body: { email, password, totp_code: ` ${mailed} ` } })).status,
      200,
    );
    assert.equal(
      (
        await svc.api('POST', '/auth/login', {
          body: { email, password, totp_code: totpCode(SEED_TOTP_SECRET, clock) },
        })
      ).status,
      200,
    );

    const recovery = { email, password, totp_code: SEED_RECOVERY_CODES[0].toLowerCase() };
    assert.equal((await svc.api('POST', '/auth/login', { body: recovery })).status, 200);
    assert.equal((await svc.api('POST', '/auth/login', { body: recovery })).status, 400);
  });

  test('the seeded unconfirmed account is refused with its reason', async () => {
    const r = await svc.api('POST', '/auth/login', {
      body: { email: SEED_ACCOUNTS.unverified.email, password: SEED_ACCOUNTS.unverified.password },
    });
    assert.equal(r.status, 403);
    assert.equal((await mail(SEED_ACCOUNTS.unverified.email, 'verification')).code, '123456');
  });
});

describe('tokens', () => {
  test('refresh rotates the pair and refuses a used refresh token', async () => {
    const pair = await svc.login('demo');
    const r1 = await svc.api('POST', '/auth/refresh', { body: { refresh_token: pair.refresh_token } });
    assert.equal(r1.status, 200);
    assert.notEqual(r1.json.refresh_token, pair.refresh_token);
    assert.notEqual(r1.json.access_token, pair.access_token);

    const reused = await svc.api('POST', '/auth/refresh', { body: { refresh_token: pair.refresh_token } });
    assert.equal(reused.status, 401);
    assert.equal(
      (await svc.api('POST', '/auth/refresh', { body: { refresh_token: r1.json.refresh_token } })).status,
      200,
    );
  });

  test('an access token expires with time and by the admin route; refresh recovers', async () => {
    const pair = await svc.login('vera');
    assert.equal((await svc.api('GET', '/users/@me', { token: pair.access_token })).status, 200);
    clock += 61_000;
    const expired = await svc.api('GET', '/users/@me', { token: pair.access_token });
    assert.equal(expired.status, 401);
    assert.equal(expired.json.error.message, 'Срок действия токена истёк');

    const fresh = (await svc.api('POST', '/auth/refresh', { body: { refresh_token: pair.refresh_token } })).json;
    assert.equal((await svc.api('GET', '/users/@me', { token: fresh.access_token })).status, 200);

    const other = await svc.login('demo');
    await svc.admin('expire-tokens', { email: SEED_ACCOUNTS.vera.email });
    assert.equal((await svc.api('GET', '/users/@me', { token: fresh.access_token })).status, 401);
    assert.equal(
      (await svc.api('GET', '/users/@me', { token: other.access_token })).status,
      200,
      'only that user’s tokens expire',
    );
  });

  test('requests without a token, with a malformed header or a made-up token get 401', async () => {
    for (const headers of [{}, { Authorization: 'Basic abc' }, { Authorization: 'Bearer made-up' }]) {
      assert.equal((await svc.api('GET', '/servers', { headers })).status, 401);
    }
  });

  test('logout revokes both tokens of that session only', async () => {
    const a = await svc.login('demo');
    const b = await svc.login('demo');
    assert.equal((await svc.api('POST', '/auth/logout', { body: { refresh_token: a.refresh_token } })).status, 204);
    assert.equal((await svc.api('GET', '/users/@me', { token: a.access_token })).status, 401);
    assert.equal((await svc.api('POST', '/auth/refresh', { body: { refresh_token: a.refresh_token } })).status, 401);
    assert.equal((await svc.api('GET', '/users/@me', { token: b.access_token })).status, 200);
  });

  test('sessions are listed, and one or all others can be ended', async () => {
    const a = await svc.login('mila');
    const b = await svc.login('mila');
    await svc
      .api('POST', '/auth/refresh', { body: { refresh_token: b.refresh_token } })
      .then((r) => Object.assign(b, r.json));
    const rows = (await svc.api('GET', '/auth/sessions', { token: a.access_token })).json;
    assert.ok(rows.length >= 2);
    assert.ok(
      rows.some((r) => r.rotated_at),
      'the refreshed session shows when it was rotated',
    );
    assert.deepEqual(
      rows.filter((r) => r.current).map((r) => r.id).length,
      1,
      'only the session making the call is marked current',
    );

    const foreign = (await svc.login('lev')).access_token;
    assert.equal((await svc.api('DELETE', `/auth/sessions/${rows[0].id}`, { token: foreign })).status, 404);

    assert.equal(
      (await svc.api('DELETE', '/auth/sessions', { token: a.access_token, body: { refresh_token: a.refresh_token } }))
        .status,
      204,
    );
    assert.equal((await svc.api('GET', '/users/@me', { token: b.access_token })).status, 401);
    assert.equal((await svc.api('GET', '/auth/sessions', { token: a.access_token })).json.length, 1);
  });
});

describe('passwords', () => {
  test('reset by mailed token ends old sessions; the token works once', async () => {
    const email = SEED_ACCOUNTS.arina.email;
    const old = await svc.login('arina');
    assert.equal((await svc.api('POST', '/auth/password/forgot', { body: { email } })).status, 204);
    const { code } = await mail(email, 'password-reset');

    const bad = await svc.api('POST', '/auth/password/reset', {
      body: { token: 'WRONG', password: 'new-arina-password' },
    });
    assert.equal(bad.status, 400);
    assert.equal(bad.json.error.message, 'Неверный или просроченный token восстановления');

    assert.equal(
      (await svc.api('POST', '/auth/password/reset', { body: { token: code, password: 'new-arina-password' } })).status,
      204,
    );
    assert.equal(
      (await svc.api('POST', '/auth/password/reset', { body: { token: code, password: 'third-password' } })).status,
      400,
    );
    assert.equal((await svc.api('GET', '/users/@me', { token: old.access_token })).status, 401);
    assert.equal(
      (await svc.api('POST', '/auth/login', { body: { email, password: SEED_ACCOUNTS.arina.password } })).status,
      400,
    );
    assert.equal(
      (await svc.api('POST', '/auth/login', { body: { email, password: 'new-arina-password' } })).status,
      200,
    );
  });

  test('forgot-password for an unknown address answers like a known one', async () => {
    assert.equal(
      (await svc.api('POST', '/auth/password/forgot', { body: { email: 'ghost@zorvant.test' } })).status,
      204,
    );
  });

  test('change password needs the current one and keeps the calling session', async () => {
    const s = await svc.login('oleg');
    const other = await svc.login('oleg');
    const wrong = await svc.api('PATCH', '/auth/password', {
      token: s.access_token,
      body: { current_password: 'x', new_password: 'oleg-password-2' },
    });
    assert.equal(wrong.status, 400);
    assert.equal(wrong.json.error.message, 'Неверный текущий пароль');
    const ok = await svc.api('PATCH', '/auth/password', {
      token: s.access_token,
      body: { current_password: 'oleg-password', new_password: 'oleg-password-2' },
    });
    assert.equal(ok.status, 204);
    assert.equal((await svc.api('GET', '/users/@me', { token: s.access_token })).status, 200);
    assert.equal((await svc.api('GET', '/users/@me', { token: other.access_token })).status, 401);
  });

  test('passwords are kept as scrypt hashes, never as given', () => {
    for (const u of svc.state.users.values()) assert.match(u.passwordHash, /^scrypt\$/);
  });
});

test('the public profile leaves out the e-mail; the own record has it', async () => {
  const { access_token } = await svc.login('demo');
  const me = (await svc.api('GET', '/users/@me', { token: access_token })).json;
  assert.equal(me.email, SEED_ACCOUNTS.demo.email);
  const pub = await svc.api('GET', `/users/${me.id}`);
  assert.equal(pub.status, 200);
  assert.equal(pub.json.username, 'demo');
  assert.equal('email' in pub.json, false);
});
