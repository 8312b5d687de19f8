/**
 * The second style sheet of the build: the rules of the views that come as chunks of their own.
 * index.html names it in a meta tag; it is linked the first time such a view is fetched. Without
 * the tag (the development server, the tests) there is nothing to fetch.
 */
const META = 'zorvant-later-styles';

let loading: Promise<void> | null = null;

export function loadLaterStyles(): Promise<void> {
  const href =
    typeof document === 'undefined' ? null : document.querySelector(`meta[name="${META}"]`)?.getAttribute('content');
  if (!href) return Promise.resolve();
  loading ??= new Promise<void>((resolve, reject) => {
    const link = document.createElement('link');
    link.rel = 'stylesheet';
    link.href = href;
    link.onload = () => resolve();
    link.onerror = () => {
      // Tried again at the next need.
      link.remove();
      loading = null;
      reject(new Error(`cannot load ${href}`));
    };
    document.head.appendChild(link);
  });
  return loading;
}
