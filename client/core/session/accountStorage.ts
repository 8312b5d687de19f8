/**
 * Values that belong to one signed-in account, kept under one storage key as
 * `{"v":2,"accounts":{"<user id>":value}}`, so that another account on the same client never reads
 * them. A value stored before in the plain shape is claimed by the first account that reads it.
 */
import { readStorage, readStoredJson, removeStorage, writeStorage } from '../storage';

interface AccountShape {
  v: 2;
  accounts: Record<string, unknown>;
}

const isObject = (value: unknown): value is Record<string, unknown> =>
  typeof value === 'object' && value !== null && !Array.isArray(value);

const isAccountShape = (value: unknown): value is AccountShape =>
  isObject(value) && value.v === 2 && isObject(value.accounts);

/**
 * The account's value, or undefined. `isPlain` recognises the value in the shape used before values
 * were kept per account; such a value becomes this account's at once.
 */
export function readForAccount(key: string, accountId: string, isPlain: (value: unknown) => boolean): unknown {
  const stored = readStoredJson(key);
  if (isAccountShape(stored)) return stored.accounts[accountId];
  if (stored !== undefined && isPlain(stored)) {
    writeStorage(key, JSON.stringify({ v: 2, accounts: { [accountId]: stored } }));
    return stored;
  }
  return undefined;
}

/**
 * The account's text under a key whose old value was the plain text itself (not JSON): such a text
 * becomes this account's at once, as `readForAccount` does for a plain value.
 */
export function readTextForAccount(key: string, accountId: string): string | undefined {
  const text = readStorage(key);
  if (text === null) return undefined;
  const stored = readStoredJson(key);
  if (isAccountShape(stored)) {
    const value = stored.accounts[accountId];
    return typeof value === 'string' ? value : undefined;
  }
  writeStorage(key, JSON.stringify({ v: 2, accounts: { [accountId]: text } }));
  return text;
}

/**
 * Writes the account's value (undefined removes it) and leaves every other account's alone; a key
 * left with no account's value goes.
 */
export function writeForAccount(key: string, accountId: string, value: unknown): void {
  const stored = readStoredJson(key);
  const accounts = isAccountShape(stored) ? { ...stored.accounts } : {};
  if (value === undefined) delete accounts[accountId];
  else accounts[accountId] = value;
  if (Object.keys(accounts).length === 0) removeStorage(key);
  else writeStorage(key, JSON.stringify({ v: 2, accounts }));
}
