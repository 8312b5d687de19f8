/** The catalogue of public servers: tabs, a search field and a grid of cards to join or open. */
import { BadgeCheck, Compass, Search, Sparkles, TrendingUp, Users, type LucideIcon } from 'lucide-react';
import { useEffect, useRef, useState, type KeyboardEvent } from 'react';
import { errorText } from '../../core/api';
import { pluralRu } from '../../core/format';
import { httpUrl } from '../../core/safeUrl';
import { useLatestAnswer } from '../../core/sessionRequest';
import { discoverDelay, discoverTabs, type DiscoverTab, joinDiscoveredServer, loadDiscoverServers } from './discovery';
import type { DiscoverServer } from '../../core/records';
import { CloseButton } from '../../core/ui/IconButton';
import { useFocusLayer } from '../../core/ui/focusLayer';
import { closeOverlayZone } from '../../messages/layout/layout';
import { openServer } from '../../servers/rail/serverList';

export interface DiscoverOverlayProps {
  /** Kept stable: a new function loads again. */
  load: (tab: DiscoverTab, query: string) => Promise<DiscoverServer[]>;
  onJoin: (serverId: string) => Promise<void>;
  onOpen: (serverId: string) => void;
  onClose: () => void;
}

const tabIcons: Record<DiscoverTab, LucideIcon> = { recommended: Sparkles, popular: TrendingUp, all: Compass };

export function DiscoverOverlay({ load, onJoin, onOpen, onClose }: DiscoverOverlayProps) {
  const [tab, setTab] = useState<DiscoverTab>('recommended');
  const [query, setQuery] = useState('');
  const [list, setList] = useState<DiscoverServer[]>([]);
  const [loading, setLoading] = useState(true);
  const [error, setError] = useState<string | null>(null);
  const [joiningId, setJoiningId] = useState<string | null>(null);
  // An answer to an older tab or query, or one after the overlay closed, is dropped.
  const answers = useLatestAnswer();
  const mounted = useRef(true);
  const overlay = useRef<HTMLDivElement>(null);
  useFocusLayer(overlay);
  useEffect(() => {
    mounted.current = true;
    return () => {
      mounted.current = false;
    };
  }, []);

  useEffect(() => {
    const ask = answers.begin();
    const timer = window.setTimeout(() => {
      setLoading(true);
      setError(null);
      load(tab, query).then(
        (servers) => {
          if (!ask.current()) return;
          setList(servers);
          setLoading(false);
        },
        (failure) => {
          if (!ask.current()) return;
          setError(errorText(failure, 'Не удалось загрузить каталог'));
          setLoading(false);
        },
      );
    }, discoverDelay(query));
    return () => window.clearTimeout(timer);
  }, [tab, query, load, answers]);

  const join = (serverId: string) => {
    if (joiningId === serverId) return;
    setJoiningId(serverId);
    onJoin(serverId).then(
      () => {
        if (mounted.current) onOpen(serverId);
      },
      (failure) => {
        if (!mounted.current) return;
        setError(errorText(failure, 'Не удалось вступить'));
        setJoiningId(null);
      },
    );
  };
  const act = (server: DiscoverServer) => (server.joined ? onOpen(server.id) : join(server.id));

  let hint: string | null = null;
  if (loading) hint = 'Загружаем…';
  else if (list.length === 0 && !error) {
    hint =
      query.trim() !== ''
        ? 'Ничего не нашлось — попробуйте другой запрос.'
        : 'Здесь пока пусто. Публичные серверы появятся в каталоге, как только владельцы их откроют.';
  }

  return (
    <div ref={overlay} className="discover-overlay" role="dialog" aria-modal="true" aria-label="Обзор серверов">
      {/* Not a banner: the window's one banner holds its skip link and heading. */}
      <div className="discover-head">
        <div className="discover-head-title">
          <Compass size={22} aria-hidden="true" />
          <h2>Обзор серверов</h2>
        </div>
        <label className="discover-search">
          <Search size={16} aria-hidden="true" />
          <input
            type="search"
            value={query}
            placeholder="Найти сервер по названию"
            aria-label="Найти сервер по названию"
            onChange={(event) => setQuery(event.target.value)}
          />
        </label>
        <CloseButton className="discover-close" onClick={onClose} />
      </div>
      <nav className="discover-tabs">
        {discoverTabs.map(({ id, label }) => {
          const Icon = tabIcons[id];
          return (
            <button
              type="button"
              key={id}
              className={id === tab ? 'discover-tab is-active' : 'discover-tab'}
              onClick={() => setTab(id)}
            >
              <Icon size={16} aria-hidden="true" />
              {label}
            </button>
          );
        })}
      </nav>
      <div className="discover-body">
        {error && <div className="notice is-error">{error}</div>}
        {hint && <p className="discover-hint">{hint}</p>}
        <div className="discover-grid">
          {list.map((server) => (
            <DiscoverCard key={server.id} server={server} joining={joiningId === server.id} onAct={() => act(server)} />
          ))}
        </div>
      </div>
    </div>
  );
}

function DiscoverCard({ server, joining, onAct }: { server: DiscoverServer; joining: boolean; onAct: () => void }) {
  const banner = httpUrl(server.banner_url);
  const icon = httpUrl(server.icon_url);
  const name = `discover-card-${server.id}`;
  const onKeyDown = (event: KeyboardEvent) => {
    if (event.target !== event.currentTarget) return;
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      onAct();
    }
  };
  return (
    // Not a button: it holds the card's own button. Enter and Space on the card still act.
    <article
      className="discover-card"
      tabIndex={0}
      aria-labelledby={name}
      title={server.joined ? 'Открыть сервер' : 'Вступить на сервер'}
      onClick={onAct}
      onKeyDown={onKeyDown}
    >
      <div className={banner ? 'discover-card-banner' : 'discover-card-banner is-placeholder'}>
        {banner && <img className="discover-card-banner-img" src={banner} alt="" />}
        {server.featured && <span className="discover-card-featured">Рекомендуем</span>}
        <span className="discover-card-icon">
          {icon ? <img src={icon} alt="" /> : server.name.charAt(0).toUpperCase()}
        </span>
      </div>
      <div className="discover-card-body">
        <h3 className="discover-card-name" id={name}>
          {server.name}
          {server.verified && (
            <span className="verified-badge" role="img" aria-label="Верифицированный сервер">
              <BadgeCheck size={14} />
            </span>
          )}
        </h3>
        <p className="discover-card-desc">{server.description || 'Без описания'}</p>
        <div className="discover-card-facts">
          <span>
            <Users size={14} aria-hidden="true" />
            {pluralRu(server.member_count ?? 0, 'участник', 'участника', 'участников')}
          </span>
          {server.category && <span className="discover-card-tag">{server.category}</span>}
        </div>
        {server.joined ? (
          <button
            type="button"
            className="discover-card-open"
            onClick={(event) => {
              event.stopPropagation();
              onAct();
            }}
          >
            Открыть
          </button>
        ) : (
          <button
            type="button"
            className="discover-card-join"
            disabled={joining}
            onClick={(event) => {
              event.stopPropagation();
              onAct();
            }}
          >
            {joining ? 'Вступаем…' : 'Вступить'}
          </button>
        )}
      </div>
    </article>
  );
}

// The discovery overlay wired to the service and the server list.
export function DiscoverOverlayConnected() {
  return (
    <DiscoverOverlay
      load={loadDiscoverServers}
      onJoin={joinDiscoveredServer}
      onOpen={openServer}
      onClose={closeOverlayZone}
    />
  );
}
