// Where the e2e tests find the build and which port the built client expects the service on.
import { fileURLToPath } from 'node:url';
import { readBuildSettings, readVersion } from '../../tools/build-settings.mjs';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
// ZORVANT_WEB_DIR points at another client build (one made for another ZORVANT_API_URL port).
export const webDir = process.env.ZORVANT_WEB_DIR || `${repoRoot}build/web`;
// ZORVANT_BIN_DIR points the tests at another build folder's binaries.
export const binDir = process.env.ZORVANT_BIN_DIR || `${repoRoot}build/bin`;
export const outputDir = `${repoRoot}build/e2e`;

const settings = readBuildSettings();
export const apiUrl = new URL(settings.ZORVANT_API_URL);
export const servicePort = Number(apiUrl.port || (apiUrl.protocol === 'https:' ? 443 : 80));
/** The program's version, as the shell reports it. */
export const version = readVersion();
