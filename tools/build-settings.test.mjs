// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { buildDefines, readVersion } from './build-settings.mjs';
import { DEFAULT_VERSION } from './service/service.mjs';

describe('the version', () => {
  it('comes from the CMake project and is what package.json, the web build and the service say', () => {
    const version = readVersion();
    expect(version).toMatch(/^\d+\.\d+\.\d+$/);
    expect(JSON.parse(readFileSync(new URL('../package.json', import.meta.url), 'utf8')).version).toBe(version);
    expect(JSON.parse(buildDefines().__ZORVANT_VERSION__)).toBe(version);
    expect(DEFAULT_VERSION).toBe(version);
  });

  it.each([
    ['cmake_minimum_required(VERSION 3.25)\nproject(zorvant VERSION 1.20.3 LANGUAGES CXX)\n', '1.20.3'],
    ['project(zorvant VERSION 0.2.56)\n', '0.2.56'],
    ['project( zorvant\n  VERSION 2.0.0\n  LANGUAGES CXX)', '2.0.0'],
  ])('is read from %j', (text, version) => expect(readVersion(text)).toBe(version));

  it.each([
    ['cmake_minimum_required(VERSION 3.25)\nproject(zorvant LANGUAGES CXX)\n'],
    ['project(other VERSION 1.0.0)\n'],
    ['project(zorvant VERSION 1.0)\n'],
    ['# project(zorvant VERSION 1.0.0)\n'],
  ])('is refused from %j, which names none', (text) =>
    expect(() => readVersion(text)).toThrow(/project\(zorvant VERSION/),
  );
});
