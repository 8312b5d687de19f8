import { beforeEach, describe, expect, it, vi } from 'vitest';
import { DRAFT_MAX_LENGTH, draftKey, loadDraft, saveDraft } from './drafts';

const stored = (channel: string) => {
  const text = localStorage.getItem(draftKey(channel));
  return text === null ? null : JSON.parse(text);
};

beforeEach(() => localStorage.clear());

describe('drafts', () => {
  it('stores the text as typed under the channel key, per account, and removes a blank one', () => {
    saveDraft('u1', 'c1', '  привет  ');
    saveDraft('u2', 'c1', 'от веры');
    expect(stored('c1')).toEqual({ v: 2, accounts: { u1: '  привет  ', u2: 'от веры' } });
    expect(loadDraft('u1', 'c1')).toBe('  привет  ');
    expect(loadDraft('u2', 'c1')).toBe('от веры');
    saveDraft('u1', 'c1', ' \n\t ');
    expect(stored('c1')).toEqual({ v: 2, accounts: { u2: 'от веры' } });
    saveDraft('u2', 'c1', '');
    expect(localStorage.getItem(draftKey('c1'))).toBeNull();
  });

  it('never shows one account the draft of another', () => {
    saveDraft('demo', 'c1', 'черновик демо');
    expect(loadDraft('vera', 'c1')).toBe('');
    expect(loadDraft('demo', 'c1')).toBe('черновик демо');
  });

  // Drafts stored before they were kept per account hold the plain text under the key.
  it.each<[string, string, string]>([
    ['a plain text', 'старый черновик', 'старый черновик'],
    ['JSON-looking text is just text', '{"text":1}', '{"text":1}'],
    ['a number-like text', '42', '42'],
  ])('lets the first account that reads it claim %s', (_, old, expected) => {
    localStorage.setItem(draftKey('c9'), old);
    expect(loadDraft('demo', 'c9')).toBe(expected);
    expect(stored('c9')).toEqual({ v: 2, accounts: { demo: old } });
    expect(loadDraft('vera', 'c9')).toBe('');
    expect(loadDraft('demo', 'c9')).toBe(expected);
  });

  it.each<[string, string | null, string]>([
    ['no key', null, ''],
    ['an empty value', '', ''],
    ['a blank value', '   ', ''],
    ['a value longer than the field', 'я'.repeat(DRAFT_MAX_LENGTH + 50), 'я'.repeat(DRAFT_MAX_LENGTH)],
  ])('loads %s', (_, value, expected) => {
    if (value !== null) localStorage.setItem(draftKey('c2'), JSON.stringify({ v: 2, accounts: { u1: value } }));
    expect(loadDraft('u1', 'c2')).toBe(expected);
  });

  it('gives an empty text without an account, a channel, or when storage refuses to be read', () => {
    expect(loadDraft('u1', null)).toBe('');
    saveDraft(null, 'c3', 'без аккаунта');
    expect(localStorage.getItem(draftKey('c3'))).toBeNull();
    saveDraft('u1', 'c3', 'x');
    expect(loadDraft(null, 'c3')).toBe('');
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(loadDraft('u1', 'c3')).toBe('');
      expect(() => saveDraft('u1', 'c3', 'y')).not.toThrow();
    } finally {
      spy.mockRestore();
    }
  });
});
