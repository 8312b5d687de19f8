/** What the page does when the native share's helper fails. */
import { setNotice } from '../core/notices';
import { stopScreenShareAfterFailure } from '../voice/voiceSession';

export const GPU_CAPTURE_NOTICE =
  'Этот источник не снимается: игра рисуется на GPU, а Windows Graphics Capture недоступен. Обновите Windows до 1903+ или транслируйте весь экран.';
export const SHARE_STOPPED_NOTICE = 'Демонстрация экрана остановилась: источник недоступен.';

/** Says why the share stopped (the helper's line tells a GPU-drawn source) and stops it. */
export function reportScreenShareFailure(payload: unknown): void {
  const line = typeof payload === 'string' ? payload : payload == null ? '' : String(payload);
  setNotice(line.includes('GDI') ? GPU_CAPTURE_NOTICE : SHARE_STOPPED_NOTICE);
  void stopScreenShareAfterFailure();
}
