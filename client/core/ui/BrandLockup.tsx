const BRAND_NAME = 'Зорвант';

/** The window's one first-level heading, for screen readers: the product's name. */
export function WindowHeading() {
  return <h1 className="visually-hidden">{BRAND_NAME}</h1>;
}

/** The product symbol and name. */
export function BrandLockup({ compact = false }: { compact?: boolean }) {
  return (
    <div className={compact ? 'brand-lockup is-compact' : 'brand-lockup'}>
      <svg
        className="brand-symbol"
        viewBox="0 0 64 64"
        aria-hidden="true"
        focusable="false"
        fill="none"
        stroke="currentColor"
      >
        <circle cx="32" cy="32" r="19" fill="currentColor" stroke="none" opacity="0.9" />
        <ellipse cx="32" cy="32" rx="29" ry="10" strokeWidth="3" transform="rotate(-36 32 32)" />
        <path
          d="M45 14 L46.8 18.5 L51.6 18.6 L47.8 21.5 L49.1 26.1 L45 23.4 L40.9 26.1 L42.2 21.5 L38.4 18.6 L43.2 18.5 Z"
          fill="currentColor"
          stroke="none"
        />
        <path d="M9 50 L15 44 M13 54 L19 48" strokeWidth="3" strokeLinecap="round" />
      </svg>
      <span className="brand-name">{BRAND_NAME}</span>
    </div>
  );
}
