import { describe, expect, it, vi } from 'vitest';
import { DRAFT_MAX_LENGTH, draftKey, loadDraft, saveDraft } from './drafts';

describe('drafts', () => {
  it('stores the text as typed under the channel key and removes a blank one', () => {
    saveDraft('c1', '  привет  ');
    expect(localStorage.getItem('zorvant_draft_c1')).toBe('  привет  ');
    expect(loadDraft('c1')).toBe('  привет  ');
    saveDraft('c1', ' \n\t ');
    expect(localStorage.getItem(draftKey('c1'))).toBeNull();
  });

  it.each<[string, string | null, string]>([
    ['no key', null, ''],
    ['an empty value', '', ''],
    ['a blank value', '   ', ''],
    ['a value longer than the field', 'я'.repeat(DRAFT_MAX_LENGTH + 50), 'я'.repeat(DRAFT_MAX_LENGTH)],
    ['JSON-looking text is just text', '{"text":1}', '{"text":1}'],
  ])('loads %s', (_, stored, expected) => {
    if (stored !== null) localStorage.setItem('zorvant_draft_c2', stored);
    expect(loadDraft('c2')).toBe(expected);
  });

  it('gives an empty text without a channel or when storage refuses to be read', () => {
    expect(loadDraft(null)).toBe('');
    localStorage.setItem('zorvant_draft_c3', 'x');
    const spy = vi.spyOn(Storage.prototype, 'getItem').mockImplementation(() => {
      throw new Error('denied');
    });
    try {
      expect(loadDraft('c3')).toBe('');
      expect(() => saveDraft('c3', 'y')).not.toThrow();
    } finally {
      spy.mockRestore();
    }
  });
});
