import { act, cleanup, fireEvent, render, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { setNotice, useNoticeStore } from '../../core/notices';
import { initialFields, useAppStore } from '../../core/store';
import { deferred, fakeFetch, routes, type FakeCall, type Reply } from '../../core/testing/fakeFetch';
import type { User, Role } from '../../core/records';
import { useActiveServerStore } from '../activeServer';
import {
  createRoleDefault,
  moveRole,
  renameRole,
  reorderRoles,
  setRolePermissions,
  recolorRole,
  toggleMemberRole,
} from './roles';
import { MemberRoleChips, RolesCard, RolesDialog } from './RolesDialog';

const role = (id: string, position: number, extra: Partial<Role> = {}): Role => ({
  id,
  name: id,
  color: null,
  permissions: 0,
  position,
  ...extra,
});
const order = (roles: Role[] | null) => roles?.map((r) => `${r.id} ${r.position}`);
const roles = () => useActiveServerStore.getState().serverRoles;
const notice = () => useNoticeStore.getState().notice;

beforeEach(() => {
  useAppStore.setState({
    ...initialFields(),
    session: { accessToken: 't', refreshToken: 'r' },
    user: { id: 'owner', username: 'demo' } as User,
    servers: [{ id: 's1', name: 'S', owner_id: 'owner', verified: false }],
    activeServerId: 's1',
  });
  useActiveServerStore.setState({ serverMembers: [], serverRoles: [], memberProfile: null });
  setNotice(null);
});

afterEach(() => {
  cleanup();
  vi.unstubAllGlobals();
});

describe('reorderRoles', () => {
  const abc = [role('A', 9), role('B', 7), role('C', 2), role('@e', 0, { name: '@everyone' })];
  const five = ['a', 'b', 'c', 'd', 'e'].map((id, i) => role(id, 10 - i));
  it.each([
    ['C onto A moves up, before A', abc, 'A', 'C', ['C 5', 'A 4', 'B 3']],
    ['A onto C moves down, after C', abc, 'C', 'A', ['B 5', 'C 4', 'A 3']],
    ['b onto c swaps two neighbours of five', five, 'c', 'b', ['a 7', 'c 6', 'b 5', 'd 4', 'e 3']],
    ['d onto c swaps them back up', five, 'c', 'd', ['a 7', 'b 6', 'd 5', 'c 4', 'e 3']],
  ])('%s', (_name, list, target, dragged, expected) => {
    expect(order(reorderRoles(list, target, dragged))).toEqual(expected);
  });

  it.each([
    ['onto itself', 'A', 'A'],
    ['an unknown target', 'X', 'A'],
    ['onto @everyone', '@e', 'A'],
  ])('moves nothing %s', (_name, target, dragged) => {
    expect(reorderRoles(abc, target, dragged)).toBeNull();
  });
});

describe('role operations', () => {
  function serve(table: Record<string, Reply | ((call: FakeCall) => Reply | Promise<Reply>)>) {
    return fakeFetch(routes(table));
  }

  it('creates "новая роль" in #99AAB5 and appends it', async () => {
    const { calls } = serve({ 'POST /servers/s1/roles': { json: role('n', 1, { name: 'новая роль' }) } });
    await createRoleDefault('s1');
    expect(calls[0].body).toEqual({ name: 'новая роль', color: '#99AAB5' });
    expect(roles().map((r) => r.id)).toEqual(['n']);
  });

  it('sends nothing for a blank rename', async () => {
    const { calls } = serve({});
    await renameRole('s1', 'r1', '   ');
    expect(calls).toHaveLength(0);
  });

  it('puts the permissions back and shows the refusal', async () => {
    useActiveServerStore.setState({ serverRoles: [role('r1', 1, { permissions: 5 })] });
    serve({
      'PATCH /servers/s1/roles/r1': { status: 403, json: { error: { message: 'Нет права управлять ролями' } } },
    });
    const pending = setRolePermissions('s1', 'r1', 2053);
    expect(roles()[0].permissions).toBe(2053);
    await pending;
    expect(roles()[0].permissions).toBe(5);
    expect(notice()).toBe('Нет права управлять ролями');
  });

  it('applies only the answer to the latest request of a role', async () => {
    useActiveServerStore.setState({ serverRoles: [role('r1', 1)] });
    const first = deferred<Reply>();
    const second = deferred<Reply>();
    const answers = [first, second];
    serve({ 'PATCH /servers/s1/roles/r1': () => answers.shift()!.promise });
    const a = recolorRole('s1', 'r1', '#111111');
    const b = recolorRole('s1', 'r1', '#222222');
    second.resolve({ json: role('r1', 1, { color: '#222222' }) });
    await b;
    first.resolve({ json: role('r1', 1, { color: '#111111' }) });
    await a;
    expect(roles()[0].color).toBe('#222222');
  });

  it('drops an answer that arrives after the user moved to another server', async () => {
    useActiveServerStore.setState({ serverRoles: [] });
    const answer = deferred<Reply>();
    serve({ 'POST /servers/s1/roles': () => answer.promise });
    const pending = createRoleDefault('s1');
    useAppStore.setState({ activeServerId: 's2' });
    answer.resolve({ json: role('n', 1) });
    await pending;
    expect(roles()).toEqual([]);
  });

  it('sends every position of a reorder and reloads the roles when one is refused', async () => {
    const five = ['a', 'b', 'c', 'd', 'e'].map((id, i) => role(id, 10 - i));
    useActiveServerStore.setState({ serverRoles: five });
    const { calls } = serve({
      'PATCH /servers/s1/roles/a': (c) => ({ json: { ...role('a', 0), ...(c.body as object) } }),
      'PATCH /servers/s1/roles/b': (c) => ({ json: { ...role('b', 0), ...(c.body as object) } }),
      'PATCH /servers/s1/roles/c': { status: 500, json: { error: { message: 'сбой' } } },
      'PATCH /servers/s1/roles/d': (c) => ({ json: { ...role('d', 0), ...(c.body as object) } }),
      'PATCH /servers/s1/roles/e': (c) => ({ json: { ...role('e', 0), ...(c.body as object) } }),
      'GET /servers/s1/roles': { json: five },
    });
    const pending = moveRole('s1', 'c', 'b');
    expect(order(roles())).toEqual(['a 7', 'b 5', 'c 6', 'd 4', 'e 3']);
    await pending;
    expect(calls.filter((c) => c.method === 'PATCH').map((c) => c.body)).toEqual([
      { position: 7 },
      { position: 6 },
      { position: 5 },
      { position: 4 },
      { position: 3 },
    ]);
    expect(notice()).toBe('сбой');
    expect(order(roles())).toEqual(order(five));
  });

  it('gives a member a role once and takes it away', async () => {
    useActiveServerStore.setState({ serverMembers: [{ user_id: 'u1', role_ids: ['r1'] }] });
    const { calls } = serve({
      'PUT /servers/s1/members/u1/roles/r1': { status: 204 },
      'DELETE /servers/s1/members/u1/roles/r1': { status: 204 },
    });
    await toggleMemberRole('s1', 'u1', 'r1', true);
    expect(useActiveServerStore.getState().serverMembers[0].role_ids).toEqual(['r1']);
    await toggleMemberRole('s1', 'u1', 'r1', false);
    expect(useActiveServerStore.getState().serverMembers[0].role_ids).toEqual([]);
    expect(calls.map((c) => c.method)).toEqual(['PUT', 'DELETE']);
  });
});

describe('RolesCard', () => {
  it('toggles one permission and keeps every other bit, bit 31 included', async () => {
    const unknown = -2147483648 | (1 << 20) | 1;
    useActiveServerStore.setState({ serverRoles: [role('r1', 1, { permissions: unknown })] });
    const { calls } = fakeFetch((c) => ({ json: { ...role('r1', 1), ...(c.body as object) } }));
    render(<RolesCard serverId="s1" roles={roles()} owner />);
    fireEvent.click(screen.getByTitle('Права роли'));
    const ban = screen.getByRole('checkbox', { name: 'Банить участников' }) as HTMLInputElement;
    const read = screen.getByRole('checkbox', { name: 'Читать сообщения' }) as HTMLInputElement;
    expect([ban.checked, read.checked]).toEqual([false, true]);
    fireEvent.click(ban);
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].body).toEqual({ permissions: unknown | 2048 });
    expect((calls[0].body as { permissions: number }).permissions).toBeLessThan(0);
  });

  it('sends the colour once it is committed, not while the picker moves', async () => {
    useActiveServerStore.setState({ serverRoles: [role('r1', 1)] });
    const { calls } = fakeFetch((c) => ({ json: { ...role('r1', 1), ...(c.body as object) } }));
    render(<RolesCard serverId="s1" roles={roles()} owner />);
    const picker = screen.getByLabelText('Цвет роли') as HTMLInputElement;
    expect(picker.value).toBe('#99aab5');
    fireEvent.input(picker, { target: { value: '#101010' } });
    fireEvent.input(picker, { target: { value: '#202020' } });
    expect(calls).toHaveLength(0);
    await act(async () => {
      picker.dispatchEvent(new Event('change', { bubbles: true }));
    });
    await waitFor(() => expect(calls).toHaveLength(1));
    expect(calls[0].body).toEqual({ color: '#202020' });
  });

  it.each([
    ['Escape puts the name back', 'Escape', 'другое', 0],
    ['the same name sends nothing', 'Enter', 'r1', 0],
    ['a new name is sent on Enter', 'Enter', '  Модератор ', 1],
  ])('%s', async (_name, key, typed, sent) => {
    useActiveServerStore.setState({ serverRoles: [role('r1', 1)] });
    const { calls } = fakeFetch((c) => ({ json: { ...role('r1', 1), ...(c.body as object) } }));
    render(<RolesCard serverId="s1" roles={roles()} owner />);
    const field = screen.getByLabelText('Название роли') as HTMLInputElement;
    field.focus();
    fireEvent.change(field, { target: { value: typed } });
    fireEvent.keyDown(field, { key });
    await new Promise((resolve) => setTimeout(resolve, 0));
    expect(calls).toHaveLength(sent);
    if (sent) expect(calls[0].body).toEqual({ name: 'Модератор' });
    else expect(field.value).toBe('r1');
  });

  it('shows read-only chips to a viewer who does not own the server', () => {
    render(<RolesCard serverId="s1" roles={[role('r1', 1, { color: '#3498DB' })]} owner={false} />);
    expect(screen.queryByTitle('Создать роль')).toBeNull();
    expect(screen.queryByTitle('Права роли')).toBeNull();
    expect(screen.getByText('r1')).toBeTruthy();
  });
});

describe('RolesDialog', () => {
  it('lists the roles without @everyone', () => {
    useActiveServerStore.setState({
      serverRoles: [role('@e', 0, { name: '@everyone' }), role('low', 1), role('high', 5)],
    });
    render(<RolesDialog serverId="s1" onClose={() => undefined} />);
    expect([...document.querySelectorAll('.role-row')].map((r) => r.getAttribute('data-role-id'))).toEqual([
      'high',
      'low',
    ]);
  });

  it('opens on its first control, so a role name still reads as a label', () => {
    useAppStore.setState({ servers: [{ id: 's1', name: 'С', owner_id: 'me' } as never], user: { id: 'me' } as never });
    useActiveServerStore.setState({ serverRoles: [role('low', 1)] });
    render(<RolesDialog serverId="s1" onClose={() => undefined} />);
    expect(document.querySelector('.role-name-input')).not.toBeNull();
    expect(document.activeElement).toBe(screen.getByRole('button', { name: 'Закрыть' }));
  });
});

describe('MemberRoleChips', () => {
  it('gives a member a role from its chip, which then shows the role held', async () => {
    const roles = [role('high', 5, { color: '#3498db' }), role('low', 1)];
    useActiveServerStore.setState({
      serverRoles: roles,
      serverMembers: [{ user_id: 'u1', username: 'Лев', role_ids: [] }],
    });
    const { calls } = fakeFetch(() => ({ status: 204 }));
    const Chips = () => {
      const member = useActiveServerStore((s) => s.serverMembers[0]);
      return <MemberRoleChips serverId="s1" member={member} roles={roles} />;
    };
    render(<Chips />);
    fireEvent.click(screen.getByRole('button', { name: 'high', pressed: false }));
    await waitFor(() => expect(screen.getByRole('button', { name: 'high', pressed: true })).toBeTruthy());
    expect(calls[0].path).toBe('/servers/s1/members/u1/roles/high');
    // A held role carries its colour; one not held does not.
    expect(screen.getByRole('button', { name: 'high' }).style.borderColor).not.toBe('');
    expect(screen.getByRole('button', { name: 'low' }).style.borderColor).toBe('');
  });
});
