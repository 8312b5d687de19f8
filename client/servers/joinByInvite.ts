/** Joining a server by an invite code: the server is listed, made active and shown. */
import { api } from '../core/api';
import { setNotice } from '../core/notices';
import { useAppStore } from '../core/store';
import { addServerToList, openServer } from './serverList';
import type { Server } from './types';

/** Rejects with the service's text; the code is checked before any request (api.joinInvite). */
export async function joinByInvite(code: string): Promise<Server> {
  const token = useAppStore.getState().session?.accessToken;
  if (!token) throw new Error('Войдите, чтобы принять приглашение');
  setNotice(null);
  const server = await api.joinInvite(token, code);
  addServerToList(server);
  openServer(server.id);
  return server;
}
