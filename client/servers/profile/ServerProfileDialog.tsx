/** The server profile dialog and its emoji manager, both bound to the server they were opened for. */
import { useEffect, useRef, useState, type ChangeEvent, type KeyboardEvent } from 'react';
import { IdCard, Trash2, X } from 'lucide-react';
import { api, errorText } from '../../core/api';
import { httpUrl } from '../../core/safeUrl';
import { useAppStore } from '../../core/store';
import { CosmeticsGallery } from '../../core/ui/CosmeticsGallery';
import { ImageUploadField } from '../../core/ui/ImageUploadField';
import { uploadPicture } from '../channels/ChannelSettingsDialog';
import { DialogFrame } from '../../core/ui/DialogFrame';
import { inviteBaseUrl } from '../rail/invites';
import { EMOJI_ACCEPT, EMOJI_NAME_LIMIT, normaliseEmojiName, suggestEmojiName, validEmojiName } from './serverEmoji';
import { initialProfileForm, serverProfileSave, type ServerProfileForm } from './serverProfile';
import { SERVER_NAME_LIMIT, updateActiveServer } from '../rail/serverList';
import type { Server, ServerEmoji } from '../../core/records';
import { IconButton } from '../../core/ui/IconButton';
import { CheckboxRow } from '../../core/ui/LabelledSelect';
import { sessionToken } from '../../core/sessionRequest';

const inviteHost = new URL(inviteBaseUrl).host;

export interface ServerEmojiManagerProps {
  load: () => Promise<ServerEmoji[]>;
  onUpload: (file: File) => Promise<string>;
  onCreate: (name: string, imageUrl: string) => Promise<void>;
  onDelete: (emojiId: string) => Promise<void>;
}

export function ServerEmojiManager({ load, onUpload, onCreate, onDelete }: ServerEmojiManagerProps) {
  const [emojis, setEmojis] = useState<ServerEmoji[]>([]);
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const [pending, setPending] = useState<{ file: File; name: string } | null>(null);
  const picker = useRef<HTMLInputElement>(null);
  const loadRef = useRef(load);

  const reload = async () => {
    try {
      const list = await loadRef.current();
      setEmojis(Array.isArray(list) ? list : []);
    } catch {
      setEmojis([]);
    }
  };
  useEffect(() => {
    void reload();
  }, []);

  const chosen = (event: ChangeEvent<HTMLInputElement>) => {
    const file = event.target.files?.[0];
    event.target.value = '';
    if (file) setPending({ file, name: suggestEmojiName(file.name) });
  };

  const add = async () => {
    if (!pending || busy) return;
    const name = normaliseEmojiName(pending.name);
    if (!validEmojiName(name)) {
      setError('Имя эмодзи: 2–32 символа, латиница, цифры и подчёркивание.');
      return;
    }
    setBusy(true);
    setError(null);
    try {
      const url = await onUpload(pending.file);
      await onCreate(name, url);
      setPending(null);
      await reload();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось добавить эмодзи'));
    } finally {
      setBusy(false);
    }
  };

  const remove = async (id: string) => {
    setBusy(true);
    setError(null);
    try {
      await onDelete(id);
      await reload();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось удалить'));
    } finally {
      setBusy(false);
    }
  };

  const nameKey = (event: KeyboardEvent<HTMLInputElement>) => {
    if (event.key !== 'Enter') return;
    // Enter adds the emoji and never submits the profile around it.
    event.preventDefault();
    event.stopPropagation();
    void add();
  };

  return (
    <div className="emoji-manager">
      <div className="emoji-manager-head">
        <span aria-hidden="true">😀</span> Эмодзи сервера
      </div>
      <p className="field-hint">Формат: PNG или WebP, до 256 КБ.</p>
      {error !== null && <div className="notice is-error">{error}</div>}
      {emojis.length === 0 ? (
        <p className="field-hint">Эмодзи пока нет.</p>
      ) : (
        <div className="emoji-grid">
          {emojis.map((emoji) => {
            const image = httpUrl(emoji.image_url);
            return (
              <div key={emoji.id} className="emoji-cell" data-emoji-name={emoji.name}>
                {image && <img src={image} alt={emoji.name} title={`:${emoji.name}:`} />}
                <span>:{emoji.name}:</span>
                <IconButton
                  className="icon-button"
                  label="Удалить"
                  disabled={busy}
                  onClick={() => void remove(emoji.id)}
                >
                  <Trash2 size={14} />
                </IconButton>
              </div>
            );
          })}
        </div>
      )}
      {pending ? (
        <div>
          <label>
            Как набирать в чате
            <span className="emoji-name-row">
              :
              <input
                className="emoji-name-input"
                autoFocus
                maxLength={EMOJI_NAME_LIMIT}
                placeholder="имя"
                spellCheck={false}
                value={pending.name}
                onChange={(e) => setPending({ ...pending, name: e.target.value })}
                onKeyDown={nameKey}
              />
              :
            </span>
          </label>
          <div className="emoji-name-actions">
            <button type="button" className="primary-button" disabled={busy} onClick={() => void add()}>
              {busy ? 'Загрузка…' : 'Добавить'}
            </button>
            <button type="button" className="ghost-button" onClick={() => setPending(null)}>
              Отмена
            </button>
          </div>
        </div>
      ) : (
        <div>
          <button type="button" className="secondary-button" disabled={busy} onClick={() => picker.current?.click()}>
            Добавить эмодзи
          </button>
          <input
            ref={picker}
            type="file"
            accept={EMOJI_ACCEPT}
            hidden
            data-testid="emoji-file-input"
            onChange={chosen}
          />
        </div>
      )}
    </div>
  );
}

export interface ServerProfileDialogProps {
  server: Server;
  onClose: () => void;
  onUpload: (file: File) => Promise<string>;
  onSave: (changes: Partial<Server>) => Promise<void>;
  onDelete?: () => void;
  loadCosmetics: () => Promise<readonly Record<string, unknown>[]>;
  loadEmojis: () => Promise<ServerEmoji[]>;
  onCreateEmoji: (name: string, imageUrl: string) => Promise<void>;
  onDeleteEmoji: (emojiId: string) => Promise<void>;
}

export function ServerProfileDialog(props: ServerProfileDialogProps) {
  const { server, onClose, onUpload, onSave, onDelete, loadCosmetics } = props;
  const [form, setForm] = useState<ServerProfileForm>(() => initialProfileForm(server));
  const [busy, setBusy] = useState(false);
  const [error, setError] = useState<string | null>(null);
  const set = (patch: Partial<ServerProfileForm>) => setForm((f) => ({ ...f, ...patch }));
  const shownId = form.slug.trim().toLowerCase();
  const tagIcon = httpUrl(form.tagIconUrl);

  const save = async () => {
    if (busy) return;
    const result = serverProfileSave(form, server);
    if (!result) return;
    if ('error' in result) {
      setError(result.error);
      return;
    }
    setBusy(true);
    setError(null);
    try {
      await onSave(result.fields);
      onClose();
    } catch (failure) {
      setError(errorText(failure, 'Не удалось сохранить сервер'));
    } finally {
      setBusy(false);
    }
  };

  return (
    <DialogFrame
      icon={<IdCard size={24} />}
      title="Профиль сервера"
      onClose={onClose}
      onSubmit={() => void save()}
      wide
    >
      <label>
        Название сервера
        <input
          value={form.name}
          autoFocus
          maxLength={SERVER_NAME_LIMIT}
          onChange={(e) => set({ name: e.target.value })}
        />
      </label>
      <label>
        ID сервера
        <input
          value={form.slug}
          maxLength={32}
          spellCheck={false}
          placeholder="zorvant"
          onChange={(e) => set({ slug: e.target.value })}
        />
        <span className="field-hint">
          По нему сервер находят точно — имена могут повторяться. Виден в ссылке-приглашении: {inviteHost}/invite/
          <b>{shownId || 'id'}</b>/…
        </span>
      </label>
      <label>
        Описание
        <input
          value={form.description}
          maxLength={50}
          placeholder="Пара слов о сервере"
          onChange={(e) => set({ description: e.target.value })}
        />
        <span className="field-hint">Не больше 50 символов — описание целиком видно в шапке сервера.</span>
      </label>
      <ImageUploadField
        kind="icon"
        label="Иконка сервера"
        value={form.iconUrl}
        onUpload={onUpload}
        onChange={(iconUrl) => set({ iconUrl })}
      />
      <CosmeticsGallery
        load={loadCosmetics}
        kinds={['server_icon']}
        onPick={(item) => set({ iconUrl: item.image_url })}
      />
      <ImageUploadField
        kind="banner"
        label="Баннер сервера"
        value={form.bannerUrl}
        onUpload={onUpload}
        onChange={(bannerUrl) => set({ bannerUrl })}
      />
      <label>
        Тег сервера
        <input
          value={form.tag}
          maxLength={6}
          spellCheck={false}
          placeholder="ЗОРВ"
          onChange={(e) => set({ tag: e.target.value.toUpperCase() })}
        />
        <span className="field-hint">
          2–6 символов, уникален на всю платформу: занятый тег занять нельзя. Участники смогут носить его в профиле, а
          другие — перейти по нему на сервер.
        </span>
      </label>
      {form.tag.trim() !== '' && (
        <div className="tag-icon-picker">
          <span className="image-upload-label">Значок тега</span>
          {form.tagIconUrl && (
            <div className="tag-icon-current">
              {tagIcon && <img src={tagIcon} alt="" />}
              <button type="button" className="ghost-button" onClick={() => set({ tagIconUrl: '' })}>
                <X size={14} aria-hidden="true" /> Убрать значок
              </button>
            </div>
          )}
          <CosmeticsGallery
            load={loadCosmetics}
            kinds={['tag_icon']}
            onPick={(item) => set({ tagIconUrl: item.image_url })}
          />
        </div>
      )}
      <CheckboxRow checked={form.discoverable} onChange={(discoverable) => set({ discoverable })}>
        Показывать сервер в каталоге
      </CheckboxRow>
      <p className="field-hint">Сервер появится в «Обзоре серверов», и в него смогут вступать без приглашения.</p>
      {form.discoverable && (
        <label>
          Раздел каталога
          <input
            value={form.category}
            maxLength={48}
            placeholder="Игры, музыка, учёба…"
            onChange={(e) => set({ category: e.target.value })}
          />
        </label>
      )}
      <ServerEmojiManager
        load={props.loadEmojis}
        onUpload={onUpload}
        onCreate={props.onCreateEmoji}
        onDelete={props.onDeleteEmoji}
      />
      {error !== null && <div className="notice is-error">{error}</div>}
      <button type="submit" className="primary-button" disabled={busy || !form.name.trim()}>
        {busy ? 'Сохранение...' : 'Сохранить'}
      </button>
      {onDelete && (
        <button type="button" className="danger-button" onClick={onDelete}>
          Удалить сервер
        </button>
      )}
    </DialogFrame>
  );
}

/**
 * The profile of the server it was opened for, wired to the service for that server alone: it stays
 * bound to it when another server becomes active meanwhile.
 */
export function ServerProfileHost({
  server,
  onClose,
  onDelete,
}: {
  server: Server;
  onClose: () => void;
  onDelete: (server: Server) => void;
}) {
  const userId = useAppStore((s) => s.user?.id);
  const withToken = <T,>(run: (t: string) => Promise<T>, none: T) => {
    const t = sessionToken();
    return t ? run(t) : Promise.resolve(none);
  };
  return (
    <ServerProfileDialog
      key={server.id}
      server={server}
      onClose={onClose}
      onUpload={uploadPicture}
      onSave={(changes) => updateActiveServer(server.id, changes)}
      onDelete={server.owner_id === userId ? () => onDelete(server) : undefined}
      loadCosmetics={() => withToken((t) => api.cosmetics(t), [])}
      loadEmojis={() => withToken((t) => api.listServerEmojis(t, server.id), [])}
      onCreateEmoji={(name, image_url) =>
        withToken((t) => api.createServerEmoji(t, server.id, { name, image_url }).then(() => undefined), undefined)
      }
      onDeleteEmoji={(id) => withToken((t) => api.deleteServerEmoji(t, server.id, id).then(() => undefined), undefined)}
    />
  );
}
