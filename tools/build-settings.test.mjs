// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { readFileSync } from 'node:fs';
import { buildDefines, readBuildSettings, readVersion } from './build-settings.mjs';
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

describe('the invite hosts', () => {
  it('default to the site and short-invite hosts and reach the web build lower-cased', () => {
    const settings = readBuildSettings({ ZORVANT_INVITE_HOST: 'Zrv.GG' });
    expect(settings.ZORVANT_SITE_HOST).toBe('zorvantchat.ru');
    expect(readBuildSettings({ ZORVANT_SITE_URL: 'https://Chat.Example:8443/x' }).ZORVANT_SITE_HOST).toBe(
      'chat.example:8443',
    );
    expect(JSON.parse(buildDefines(settings).__ZORVANT_INVITE_HOST__)).toBe('zrv.gg');
  });

  it.each([['https://zrv.gg'], ['zrv.gg/invite'], ['zrv.gg?x'], ['zr v.gg'], ['.zrv.gg'], ['zrv..gg'], ['(a|b)']])(
    'refuse %j, which is not a bare host name',
    (host) => expect(() => readBuildSettings({ ZORVANT_INVITE_HOST: host })).toThrow(/ZORVANT_INVITE_HOST/),
  );

  it.each([['javascript:alert(1)'], ['ftp://zorvantchat.ru'], ['zorvantchat.ru']])('refuse the site %j', (url) =>
    expect(() => readBuildSettings({ ZORVANT_SITE_URL: url })).toThrow(),
  );

  it.each([['localhost:8080'], ['invite.zorvant-chat.example']])('accept %j', (host) =>
    expect(readBuildSettings({ ZORVANT_INVITE_HOST: host }).ZORVANT_INVITE_HOST).toBe(host),
  );
});
