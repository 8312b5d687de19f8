// axe-core run in the page, and the gate the look suites hold its findings to.
import { readFileSync } from 'node:fs';
import { createRequire } from 'node:module';

const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');

// Text colours whose light-theme contrast on the light panels stays as the token table gives it
// (the faint texts, and the accent of links and mentions); the high-contrast setting is the answer
// there. Colours the service's data brings (a role's colour, set on the element) are shown as given.
export const KEPT_CONTRAST_TOKENS = ['--text-subtle', '--text-muted', '--accent'];

export const IMPACTS = ['critical', 'serious', 'moderate', 'minor'];

/**
 * Runs axe over the whole document and returns its violations, each with the nodes' targets and,
 * for colour contrast, their text colour, beside the kept tokens' colours as axe writes colours.
 */
export async function axeViolations(page) {
  if (!(await page.evaluate('typeof window.axe === "object"'))) await page.evaluate(AXE_SOURCE);
  return page.evaluate(async (tokens) => {
    const hex = (name) => {
      const probe = document.createElement('i');
      probe.style.color = `var(${name})`;
      document.body.append(probe);
      const [r, g, b] = getComputedStyle(probe).color.match(/\d+/g).map(Number);
      probe.remove();
      return `#${[r, g, b].map((v) => v.toString(16).padStart(2, '0')).join('')}`;
    };
    // A colour set on the element or a parent by the view itself, from the data it shows.
    const dataColour = (selector) => {
      for (let el = document.querySelector(selector); el; el = el.parentElement) {
        if (el.style?.color) return true;
      }
      return false;
    };
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return {
      kept: tokens.map(hex),
      violations: result.violations.map((v) => ({
        id: v.id,
        impact: v.impact,
        nodes: v.nodes.map((n) => ({
          target: n.target.join(' '),
          fg: n.any.find((c) => c.data?.fgColor)?.data.fgColor ?? null,
          data: v.id === 'color-contrast' && n.target.length === 1 && dataColour(n.target[0]),
        })),
      })),
    };
  }, KEPT_CONTRAST_TOKENS);
}

// The window's landmarks and its heading, refused whatever their impact: one main, side panels with
// names of their own, a first-level heading.
const STRUCTURE_RULES = new Set([
  'landmark-one-main',
  'landmark-no-duplicate-main',
  'landmark-unique',
  'landmark-main-is-top-level',
  'landmark-complementary-is-top-level',
  'page-has-heading-one',
]);

/**
 * The violations the gate refuses: critical or serious ones and the structure rules, but contrast
 * only off the kept tokens and the data's colours.
 */
export function refused({ kept, violations }) {
  return violations
    .filter((v) => v.impact === 'critical' || v.impact === 'serious' || STRUCTURE_RULES.has(v.id))
    .map((v) =>
      v.id === 'color-contrast' ? { ...v, nodes: v.nodes.filter((n) => !kept.includes(n.fg) && !n.data) } : v,
    )
    .filter((v) => v.nodes.length > 0);
}

/** Rules violated per impact over the views given: `{ impact: count }` of (view, rule) pairs. */
export function countByImpact(views) {
  const counts = Object.fromEntries(IMPACTS.map((i) => [i, 0]));
  for (const { violations } of views) for (const v of violations) counts[v.impact] += 1;
  return counts;
}
