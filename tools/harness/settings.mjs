// Where the tests and the benchmarks find the build, and which port the built client expects the service on.
import { fileURLToPath } from 'node:url';
import { readBuildSettings, readVersion } from '../build-settings.mjs';

export const repoRoot = fileURLToPath(new URL('../..', import.meta.url));
// ZORVANT_WEB_DIR points at another client build (one made for another ZORVANT_API_URL port).
export const webDir = process.env.ZORVANT_WEB_DIR || `${repoRoot}build/web`;
// ZORVANT_BIN_DIR points the tests at another build folder's binaries.
export const binDir = process.env.ZORVANT_BIN_DIR || `${repoRoot}build/bin`;
export const outputDir = `${repoRoot}build/e2e`;
// The CMake build folder, where the tests build the test shell (zorvant-test-shell) when it is missing.
export const cmakeDir = process.env.ZORVANT_CMAKE_DIR || `${repoRoot}build/cmake`;

const settings = readBuildSettings();
export const apiUrl = new URL(settings.ZORVANT_API_URL);
export const servicePort = Number(apiUrl.port || (apiUrl.protocol === 'https:' ? 443 : 80));
/** The program's version, as the shell reports it. */
export const version = readVersion();
