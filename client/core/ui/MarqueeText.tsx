import { useEffect, useRef, useState } from 'react';

export interface MarqueeTextProps {
  text: string;
  className?: string;
}

/** Scrolls only when the text is wider than its box by more than this. */
const OVERFLOW_SLACK_PX = 2;

/** Whether a text of this scroll width overflows a box of this visible width. */
export function overflows(scrollWidth: number, clientWidth: number): boolean {
  return scrollWidth - clientWidth > OVERFLOW_SLACK_PX;
}

/**
 * One line of text that scrolls endlessly while it does not fit. It measures on the next frame and
 * whenever its box changes size; both the frame and the observer go with the text or the element.
 */
export function MarqueeText({ text, className }: MarqueeTextProps) {
  const outer = useRef<HTMLDivElement>(null);
  const inner = useRef<HTMLSpanElement>(null);
  const [scrolling, setScrolling] = useState(false);

  useEffect(() => {
    const box = outer.current;
    if (!box) return;
    const measure = () => {
      // While scrolling, the track holds two copies: one copy's width is what must fit.
      const copy = inner.current;
      if (copy) setScrolling(overflows(copy.scrollWidth, box.clientWidth));
    };
    const frame = requestAnimationFrame(measure);
    const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(measure);
    observer?.observe(box);
    return () => {
      cancelAnimationFrame(frame);
      observer?.disconnect();
    };
  }, [text]);

  const classes = ['marquee', scrolling && 'is-scrolling', className].filter(Boolean).join(' ');
  return (
    <div ref={outer} className={classes} title={text}>
      {scrolling ? (
        <span className="marquee-track">
          <span ref={inner}>{text}</span>
          <span aria-hidden="true">{text}</span>
        </span>
      ) : (
        <span ref={inner} className="marquee-static">
          {text}
        </span>
      )}
    </div>
  );
}
