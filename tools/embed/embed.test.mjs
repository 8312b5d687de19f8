// @vitest-environment node
import { describe, expect, it } from 'vitest';
import { brotliDecompressSync } from 'node:zlib';
import { cLiteral, compress, initialLoad, onDemandScripts, textSource } from './embed.mjs';
import { contentSecurityPolicy, localMediaSources, readBuildSettings } from '../build-settings.mjs';

/** Reads back the bytes of a generated C++ literal (printable characters and 3-digit octal escapes). */
function parseLiteral(source) {
  const bytes = [];
  for (const [, body] of source.matchAll(/"((?:[^"\\]|\\[0-7]{3})*)"/g)) {
    for (let i = 0; i < body.length; i++) {
      if (body[i] === '\\') {
        bytes.push(parseInt(body.slice(i + 1, i + 4), 8));
        i += 3;
      } else bytes.push(body.charCodeAt(i));
    }
  }
  return Buffer.from(bytes);
}

describe('asset table literals', () => {
  it.each([
    ['empty', Buffer.alloc(0)],
    ['every byte value', Buffer.from(Array.from({ length: 256 }, (_, i) => i))],
    ['quotes, backslashes and question marks', Buffer.from('"\\??=\\x41"')],
    ['digits after an escape', Buffer.from([0, 0x31, 0x32, 0x33, 7, 0x38])],
  ])('round-trips %s', (_, bytes) => {
    expect(parseLiteral(cLiteral(bytes))).toEqual(bytes);
  });

  it('stores streams that decompress to the exact file', () => {
    const file = Buffer.from('Зорвант '.repeat(1000));
    expect(brotliDecompressSync(compress(file))).toEqual(file);
  });
});

describe('a text file compiled in', () => {
  const names = {
    from: 'framework/qt/shim.js',
    header: 'framework/qt/shim.h',
    qualifiedName: 'zorvant::framework::shim',
  };

  it('defines the named function in its namespace, returning the exact bytes', () => {
    const script = Buffer.from('(function () {\n  \'use strict\'; // ??= \\ "б"\n})();\n');
    const cpp = textSource(script, names);
    expect(cpp).toContain('#include "framework/qt/shim.h"');
    expect(cpp).toMatch(/namespace zorvant::framework \{[\s\S]*std::string_view shim\(\) \{/);
    expect(parseLiteral(cpp.slice(cpp.indexOf('k_text[] ='), cpp.indexOf(';\n}  // namespace')))).toEqual(script);
  });

  it('refuses a function without its namespace', () => {
    expect(() => textSource(Buffer.alloc(0), { ...names, qualifiedName: 'shim' })).toThrow('names no namespace');
  });
});

describe('initial load', () => {
  it('takes the module script, preloads and style sheet of a page in order', () => {
    const html = `<head><script type="module" crossorigin src="/assets/index-a.js"></script>
      <link rel="modulepreload" crossorigin href="/assets/styles-b.js">
      <link rel="stylesheet" crossorigin href="/assets/styles-c.css"></head>`;
    expect(initialLoad(html)).toEqual(['/assets/index-a.js', '/assets/styles-b.js', '/assets/styles-c.css']);
  });

  it('reports as loaded on demand the scripts that no page names', () => {
    const keys = ['/index.html', '/assets/index-a.js', '/assets/pickers-p.js', '/assets/whatsnew-w.js', '/x.css'];
    const pages = [['/assets/index-a.js'], ['/assets/whatsnew-w.js']];
    expect(onDemandScripts(keys, pages)).toEqual(['/assets/pickers-p.js']);
  });
});

describe('build settings', () => {
  it('takes defaults, lets the environment override and keeps only the origin of the API URL', () => {
    expect(readBuildSettings({}).ZORVANT_API_URL).toBe('http://127.0.0.1:8787');
    expect(readBuildSettings({ ZORVANT_API_URL: 'https://chat.example.test/some/path' }).ZORVANT_API_URL).toBe(
      'https://chat.example.test',
    );
    expect(() => readBuildSettings({ ZORVANT_API_URL: 'javascript:alert(1)' })).toThrow();
  });

  it('builds a policy with scripts only from self and connections to the API host and its feed', () => {
    const csp = contentSecurityPolicy(
      readBuildSettings({
        ZORVANT_API_URL: 'https://chat.example.test',
        ZORVANT_UPDATE_URL: 'https://up.example.test/latest.json',
      }),
    );
    expect(csp).toContain("script-src 'self';");
    expect(csp).toMatch(
      /connect-src 'self' https:\/\/chat\.example\.test wss:\/\/chat\.example\.test https:\/\/up\.example\.test wss:/,
    );
    expect(csp).not.toContain('unsafe-inline');
  });

  // A local build reaches the stand-in media server (plain ws on another loopback port); nothing
  // else widens the policy.
  it.each([
    ['http://127.0.0.1:8803', ['ws://127.0.0.1:*', 'http://127.0.0.1:*']],
    ['http://localhost:8787', ['ws://localhost:*', 'http://localhost:*']],
    ['http://[::1]:8787', ['ws://[::1]:*', 'http://[::1]:*']],
    ['http://127.1.2.3', ['ws://127.1.2.3:*', 'http://127.1.2.3:*']],
    ['https://127.0.0.1:8443', []],
    ['https://chat.example.test', []],
    ['http://chat.example.test:8787', []],
    ['http://127.0.0.1.example.test', []],
    ['http://10.0.0.5:8787', []],
    ['http://[::2]:8787', []],
  ])('API %s adds the local media sources %j', (apiUrl, sources) => {
    expect(localMediaSources(apiUrl)).toEqual(sources);
    const csp = contentSecurityPolicy(
      readBuildSettings({ ZORVANT_API_URL: apiUrl, ZORVANT_UPDATE_URL: `${apiUrl}/updates/latest.json` }),
    );
    const connect = csp
      .split('; ')
      .find((d) => d.startsWith('connect-src '))
      .split(' ')
      .slice(1);
    expect(connect).toContain('wss:');
    expect(connect.filter((s) => s.includes(':*'))).toEqual(sources);
  });
});
