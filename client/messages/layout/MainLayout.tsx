/** The main window's grid: rail, channel panel, chat, right panel, the home zone and the overlays. */
import { useEffect, type ReactNode } from 'react';
import { BrandLockup, WindowHeading } from '../../core/ui/BrandLockup';
import { ErrorBoundary } from '../../core/ui/ErrorBoundary';
import { focusHome } from '../../core/ui/focusHome';
import { writeStorage } from '../../core/storage';
import { useAppStore } from '../../core/store';
import type { Zone } from '../../core/records';
import { ChannelPanel, type ChannelPanelActions } from '../../servers/channels/ChannelPanel';
import { ServerRail } from '../../servers/rail/ServerRail';
import { ChatOverlays } from './ChatOverlays';
import { openQuickSwitcher } from '../finding/finding';
import {
  CHANNEL_PANEL_WIDTH_KEY,
  gridTemplate,
  noteZone,
  RIGHT_PANEL_WIDTH_KEY,
  showsSidePanels,
  startPanelResize,
  useLayoutStore,
} from './layout';
import {
  AccountBarPlaceholder,
  ChatPanelSlot,
  HomeZonePlaceholder,
  OverlayPlaceholder,
  RightPanelSlot,
  type LayoutVoiceViews,
} from './layoutSlots';

/** What the other views put into the layout; every slot left out shows its stand-in. */
export interface MainLayoutSlots {
  chat?: ReactNode;
  rightPanel?: ReactNode;
  channelPanelFoot?: ReactNode;
  home?: ReactNode;
  /** The strip that begins the chat panel. */
  chatTop?: ReactNode;
  overlay?: ReactNode;
  /** Overlays of their own zones; a zone without one gets `overlay`. */
  overlays?: Partial<Record<Zone, ReactNode>>;
  channelActions?: ChannelPanelActions;
  /** The updater's pill in the rail, under the home pill. */
  updatePill?: ReactNode;
  /** The member list under the voice bar, while a server is shown. */
  memberList?: ReactNode;
  /** Opens a user's profile from a message's author. */
  onOpenProfile?: (userId: string) => void;
  /** Voice's views in the channel list, the channel panel, the chat column and the right panel. */
  voice?: LayoutVoiceViews;
}

export function MainLayout({ slots = {} }: { slots?: MainLayoutSlots }) {
  const zone = useAppStore((s) => s.activeZone);
  const { channelPanelWidth, rightPanelWidth, focusMode } = useLayoutStore();

  useEffect(() => noteZone(zone), [zone]);
  // The widths in use are written back at once, so a clamped or default value is what is stored.
  useEffect(() => {
    const { channelPanelWidth: channels, rightPanelWidth: right } = useLayoutStore.getState();
    writeStorage(CHANNEL_PANEL_WIDTH_KEY, String(channels));
    writeStorage(RIGHT_PANEL_WIDTH_KEY, String(right));
  }, []);

  const sides = showsSidePanels(zone, focusMode);
  const voice = slots.voice;
  return (
    <>
      {/* Out of the grid: a banner of the skip link, the window's first tab stop, and its heading. */}
      <header>
        <button type="button" className="skip-link" onClick={focusHome}>
          К сообщениям
        </button>
        <WindowHeading />
      </header>
      <div
        className="app-shell"
        data-zone={zone}
        style={{ gridTemplateColumns: gridTemplate(zone, focusMode, channelPanelWidth, rightPanelWidth) }}
      >
        <ErrorBoundary name="rail">
          <ServerRail updatePill={slots.updatePill} onOpenQuickSwitcher={openQuickSwitcher} />
        </ErrorBoundary>
        {zone === 'home' ? (
          (slots.home ?? <HomeZonePlaceholder />)
        ) : (
          <>
            {sides && (
              <>
                <ErrorBoundary name="channels">
                  <ChannelPanel actions={slots.channelActions} voice={voice}>
                    {voice && <voice.Joined />}
                    {slots.channelPanelFoot ?? <AccountBarPlaceholder />}
                  </ChannelPanel>
                </ErrorBoundary>
                <div
                  className="panel-resizer"
                  role="separator"
                  aria-orientation="vertical"
                  data-panel="channels"
                  onMouseDown={(event) => startPanelResize('channels', event)}
                />
              </>
            )}
            <main className="chat-panel">
              <ErrorBoundary name="chat">
                {slots.chatTop}
                {slots.chat ?? <ChatPanelSlot onOpenProfile={slots.onOpenProfile} voice={voice} />}
              </ErrorBoundary>
            </main>
            {sides && (
              <>
                <div
                  className="panel-resizer"
                  role="separator"
                  aria-orientation="vertical"
                  data-panel="right"
                  onMouseDown={(event) => startPanelResize('right', event)}
                />
                <aside className="right-panel" aria-label="Участники">
                  <BrandLockup />
                  <ErrorBoundary name="side panel">
                    {slots.rightPanel ?? <RightPanelSlot zone={zone} memberList={slots.memberList} voice={voice} />}
                  </ErrorBoundary>
                </aside>
              </>
            )}
            {slots.overlays?.[zone] ?? slots.overlay ?? <OverlayPlaceholder zone={zone} />}
          </>
        )}
      </div>
      <ChatOverlays />
    </>
  );
}
