/** The page of the "whatsnew" window: version, notes and theme come from its query. */
import { WhatsNew } from './WhatsNew';

/** Sets the theme before the first render, so the card never flashes in the other one. */
export function applyWhatsNewTheme(search: string = window.location.search): void {
  const theme = new URLSearchParams(search).get('theme');
  if (theme) document.documentElement.setAttribute('data-theme', theme);
}

async function closeThisWindow(): Promise<void> {
  try {
    const { closeOwnWindow } = await import('../framework/window');
    await closeOwnWindow();
  } catch {
    window.close();
  }
}

export function WhatsNewPage() {
  const query = new URLSearchParams(window.location.search);
  return (
    <WhatsNew
      standalone
      version={query.get('version') ?? ''}
      notes={query.get('notes') ?? ''}
      onClose={() => void closeThisWindow()}
    />
  );
}
