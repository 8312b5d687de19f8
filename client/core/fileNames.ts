/**
 * File names as the user sees them. The bidi embedding, override and isolate controls
 * (U+202A–U+202E, U+2066–U+2069) let a name read backwards ("\u202Egpj.exe" shows as "exe.jpg"), so
 * they never reach the screen or a saved file's name; what is sent and stored keeps them.
 */
const BIDI_CONTROLS = /[\u202A-\u202E\u2066-\u2069]/g;

export function shownFileName(name: string): string {
  return name.replace(BIDI_CONTROLS, '');
}
