/** The home advertisement: asked for at most once every six hours, and hidden for six hours on request. */
import { api } from '../../core/api';
import { readStorage, writeStorage } from '../../core/storage';
import type { Ad } from '../../core/records';

export const AD_PLACEMENT = 'client_home';
export const AD_INTERVAL_MS = 21_600_000;
export const AD_HIDDEN_UNTIL_KEY = 'zorvant_ad_client_home_hidden_until';
export const AD_LAST_SHOWN_KEY = 'zorvant_ad_client_home_last_shown_at';

/** A missing key is 0; a value that is not a number gives NaN, whose comparisons never hold the block back. */
const storedTime = (key: string) => Number(readStorage(key) ?? 0);

/** Whether the block may ask now: not hidden, and six hours past the last one received. */
export function adDue(now: number, hiddenUntil: number, lastShownAt: number): boolean {
  return !(hiddenUntil > now) && !(now - lastShownAt < AD_INTERVAL_MS);
}

/**
 * The advertisement to show now, or null. Receiving one stores `now` as its time; an empty answer
 * or a failure stores nothing, so the next showing asks again.
 */
export async function fetchHomeAd(now: number): Promise<Ad | null> {
  if (!adDue(now, storedTime(AD_HIDDEN_UNTIL_KEY), storedTime(AD_LAST_SHOWN_KEY))) return null;
  try {
    const ads = await api.siteAds(AD_PLACEMENT);
    if (!Array.isArray(ads) || ads.length === 0) return null;
    writeStorage(AD_LAST_SHOWN_KEY, String(now));
    return ads[0];
  } catch {
    return null;
  }
}

export function hideHomeAd(now: number): void {
  writeStorage(AD_HIDDEN_UNTIL_KEY, String(now + AD_INTERVAL_MS));
}
