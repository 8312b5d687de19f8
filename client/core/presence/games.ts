// Games among the running processes (through the shell), and their covers from the service.
import { lookupGame } from '../api';
import { isShell } from '../../framework/global';

/** Lower-case executable name -> title; keys are matched exactly as written. */
export const knownGames: Readonly<Record<string, string>> = {
  'cs2.exe': 'Counter-Strike 2',
  'csgo.exe': 'Counter-Strike: Global Offensive',
  'dota2.exe': 'Dota 2',
  'valorant.exe': 'VALORANT',
  'valorant-win64-shipping.exe': 'VALORANT',
  'leagueclient.exe': 'League of Legends',
  'league of legends.exe': 'League of Legends',
  'gta5.exe': 'Grand Theft Auto V',
  'gtav.exe': 'Grand Theft Auto V',
  'rustclient.exe': 'Rust',
  'factorio.exe': 'Factorio',
  'minecraft.exe': 'Minecraft',
  'minecraftlauncher.exe': 'Minecraft',
  'witcher3.exe': 'The Witcher 3: Wild Hunt',
  'cyberpunk2077.exe': 'Cyberpunk 2077',
  'eldenring.exe': 'Elden Ring',
  'hl2.exe': 'Half-Life 2',
  'portal2.exe': 'Portal 2',
  'terraria.exe': 'Terraria',
  'stardewvalley.exe': 'Stardew Valley',
  'amongus.exe': 'Among Us',
  'fortniteclient-win64-shipping.exe': 'Fortnite',
  'r5apex.exe': 'Apex Legends',
  'overwatch.exe': 'Overwatch 2',
  'wow.exe': 'World of Warcraft',
  'hearthstone.exe': 'Hearthstone',
  'destiny2.exe': 'Destiny 2',
  'pathofexile_x64.exe': 'Path of Exile',
  'rocketleague.exe': 'Rocket League',
  'deadbydaylight-win64-shipping.exe': 'Dead by Daylight',
  'tslgame.exe': 'PUBG: BATTLEGROUNDS',
  'gw2-64.exe': 'Guild Wars 2',
  'ffxiv_dx11.exe': 'Final Fantasy XIV',
  'worldoftanks.exe': 'World of Tanks',
  'wot.exe': 'World of Tanks',
  'warthunder.exe': 'War Thunder',
  'aces.exe': 'War Thunder',
  'helldivers2.exe': 'Helldivers 2',
  'bg3.exe': "Baldur's Gate 3",
  'bg3_dx11.exe': "Baldur's Gate 3",
  'palworld-win64-shipping.exe': 'Palworld',
  'atomicheart.exe': 'Atomic Heart',
};

export interface DetectedGame {
  name: string;
  executable: string;
  coverUrl?: string;
}

interface RunningProcess {
  name: string;
  start_time: number;
}

/** The most recently started known game; between equal start times the one listed first. */
export async function detectRunningGame(): Promise<DetectedGame | null> {
  if (!isShell()) return null;
  let list: unknown;
  try {
    const { invoke } = await import('../../framework/core');
    list = await invoke('list_running_processes');
  } catch {
    return null;
  }
  if (!Array.isArray(list)) return null;
  let best: RunningProcess | null = null;
  for (const item of list as RunningProcess[]) {
    if (!item || typeof item.name !== 'string' || !Object.prototype.hasOwnProperty.call(knownGames, item.name))
      continue;
    if (best === null || Number(item.start_time) > Number(best.start_time)) best = item;
  }
  return best ? { name: knownGames[best.name], executable: best.name } : null;
}

export function normalizeGameTitle(text: string): string {
  return text.toLowerCase().replace(/[^a-z0-9а-яё]/g, '');
}

export function gameTitlesMatch(first: string, second: string): boolean {
  if (!second) return false;
  const a = normalizeGameTitle(first);
  const b = normalizeGameTitle(second);
  if (!a || !b) return false;
  return a === b || a.includes(b) || b.includes(a);
}

/** The game with the service's cover when the service's title matches ours; never fails. */
export async function lookupGameCover(game: DetectedGame): Promise<DetectedGame> {
  const { coverUrl: _old, ...bare } = game;
  try {
    const info = await lookupGame(game.name);
    const name = typeof info?.name === 'string' ? info.name.trim() : '';
    const cover = info?.cover_url;
    if (typeof cover === 'string' && cover !== '' && gameTitlesMatch(game.name, name))
      return { ...bare, coverUrl: cover };
  } catch {
    // no cover
  }
  return bare;
}
