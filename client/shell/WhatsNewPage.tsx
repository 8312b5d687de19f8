/** Stand-alone what's-new page: version and notes from the query, optional theme. */
export function WhatsNewPage() {
  const query = new URLSearchParams(window.location.search);
  const theme = query.get('theme');
  if (theme) document.documentElement.setAttribute('data-theme', theme);
  return (
    <main className="whatsnew-page">
      <h1>Что нового</h1>
      <p>{query.get('version') ?? ''}</p>
      <p>{query.get('notes') ?? ''}</p>
    </main>
  );
}
