/** Size, frame rate and bitrate of a screen share from the chosen quality and the service's limits. */

export type ScreenQuality = 'auto' | '480p' | '720p' | '1080p' | '1440p';

export const screenQualities: readonly ScreenQuality[] = ['auto', '480p', '720p', '1080p', '1440p'];

export interface ScreenShareSettings {
  quality: ScreenQuality;
  /** 15, 30 or 60 */
  fps: number;
  audio: boolean;
}

export interface ScreenShareLimits {
  maxHeight: number;
  maxFps: number;
}

export interface ScreenResolution {
  width: number;
  height: number;
  frameRate: number;
}

export const baseResolutions: Readonly<Record<ScreenQuality, { width: number; height: number }>> = {
  auto: { width: 1920, height: 1080 },
  '480p': { width: 854, height: 480 },
  '720p': { width: 1280, height: 720 },
  '1080p': { width: 1920, height: 1080 },
  '1440p': { width: 2560, height: 1440 },
};

export function resolutionFor(settings: ScreenShareSettings, limits: ScreenShareLimits): ScreenResolution {
  const base = baseResolutions[settings.quality] ?? baseResolutions.auto;
  const height = Math.min(base.height, limits.maxHeight);
  // Math.round rounds halves up, as the width rule wants.
  const width = Math.round((base.width / base.height) * height);
  return { width, height, frameRate: Math.min(settings.fps, limits.maxFps) };
}

/** Highest video bitrate in bit/s for a share of this many lines. */
export function bitrateCeiling(height: number): number {
  if (height >= 1080) return 8_000_000;
  if (height >= 720) return 4_000_000;
  return 2_500_000;
}

/** Moving pictures at 30 fps and more; sharp text below. Judged on the chosen rate, before the limit. */
export function contentHintFor(chosenFps: number): 'motion' | 'detail' {
  return chosenFps >= 30 ? 'motion' : 'detail';
}

/** The capture constraints of a resolution: each value both ideal and maximum. */
export function videoConstraints(r: ScreenResolution): MediaTrackConstraints {
  return {
    width: { ideal: r.width, max: r.width },
    height: { ideal: r.height, max: r.height },
    frameRate: { ideal: r.frameRate, max: r.frameRate },
  };
}
