/** A server made from a template: the server, its channels one after another, then an invite. */
import { api, errorText } from '../../core/api';
import { setNotice } from '../../core/notices';
import { useAppStore } from '../../core/store';
import { loadActiveServer } from '../activeServer';
import { openServerCreatedDialog } from './serverDialogsState';
import type { Channel, Server } from '../../core/records';
import { serverTemplates, type ServerTemplateId } from './serverTemplates';
import { sessionToken } from '../../core/sessionRequest';

/** The server list's own steps: a server listed and active at once, a made channel shown. */
export interface ListSteps {
  createListedServer(token: string, name: string): Promise<Server>;
  showCreatedChannel(channel: Channel): void;
}

export async function runTemplate(
  name: string,
  templateId: ServerTemplateId,
  { createListedServer, showCreatedChannel }: ListSteps,
): Promise<void> {
  const token = sessionToken();
  const template = serverTemplates.find((t) => t.id === templateId);
  if (!token || !template) return;
  const server = await createListedServer(token, name);
  useAppStore.getState().setActiveZone('server');
  let step = 'приглашение';
  try {
    for (const channel of template.channels) {
      step = `канал «${channel.name}»`;
      showCreatedChannel(await api.createChannel(token, server.id, { name: channel.name, channel_type: channel.type }));
    }
    step = 'приглашение';
    const invite = await api.createInvite(token, server.id);
    openServerCreatedDialog({ serverName: server.name, code: invite.code, slug: server.slug ?? null });
  } catch (error) {
    setNotice(`Сервер «${server.name}» создан, но ${step} создать не удалось: ${errorText(error, 'ошибка сервиса')}`);
  } finally {
    // The load that followed the switch may have answered before the channels existed.
    const store = useAppStore.getState();
    if (store.activeServerId === server.id && store.session?.accessToken === token) {
      void loadActiveServer(token, server.id);
    }
  }
}
