import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";

import { TOUR_STEPS } from "./tourSteps";
import type { Tour } from "./useTour";

const GAP = 16;
const MARGIN = 16;
const RING = 6;

interface Box {
  top: number;
  left: number;
  width: number;
  height: number;
}

// Where the card goes: beside the highlighted region (right, left, below, above, in that
// order of preference), kept inside the window; centred when there is no region.
function placeCard(target: Box | null, card: { width: number; height: number }): { top: number; left: number } {
  const w = window.innerWidth;
  const h = window.innerHeight;
  const clamp = (value: number, low: number, high: number) => Math.max(low, Math.min(value, high));
  const centred = { top: (h - card.height) / 2, left: (w - card.width) / 2 };
  if (!target) return centred;
  const vertical = clamp(target.top, MARGIN, h - card.height - MARGIN);
  const horizontal = clamp(target.left, MARGIN, w - card.width - MARGIN);
  const right = target.left + target.width + GAP;
  if (right + card.width + MARGIN <= w) return { top: vertical, left: right };
  const left = target.left - GAP - card.width;
  if (left >= MARGIN) return { top: vertical, left };
  const below = target.top + target.height + GAP;
  if (below + card.height + MARGIN <= h) return { top: below, left: horizontal };
  const above = target.top - GAP - card.height;
  if (above >= MARGIN) return { top: above, left: horizontal };
  return centred;
}

function measure(target: string): Box | null {
  const node = document.querySelector(`[data-tour="${target}"]`);
  if (!node) return null;
  const r = node.getBoundingClientRect();
  return { top: r.top - RING, left: r.left - RING, width: r.width + 2 * RING, height: r.height + 2 * RING };
}

// The tour card above a dimming layer, with a highlight ring around the step's region.
export function TourOverlay({ tour }: { tour: Tour }) {
  const step = tour.current;
  const last = tour.step === TOUR_STEPS.length - 1;
  const cardRef = useRef<HTMLDivElement>(null);
  const primaryRef = useRef<HTMLButtonElement>(null);
  const [target, setTarget] = useState<Box | null>(null);
  const [position, setPosition] = useState<{ top: number; left: number } | null>(null);

  const layout = useCallback(() => {
    const box = step.target === "welcome" ? null : measure(step.target);
    setTarget(box);
    const card = cardRef.current;
    if (card) setPosition(placeCard(box, { width: card.offsetWidth, height: card.offsetHeight }));
  }, [step.target]);

  useLayoutEffect(() => {
    layout();
    // The section may still be laying out on the first frame.
    const frame = requestAnimationFrame(layout);
    window.addEventListener("resize", layout);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", layout);
    };
  }, [layout]);

  // The card is hidden until it has its place, and a hidden button takes no focus: focus
  // follows the placing.
  const placed = position !== null;
  useEffect(() => {
    if (placed) primaryRef.current?.focus();
  }, [tour.step, placed]);

  // Escape closes the tour and Enter moves on wherever the focus is; Enter on one of the
  // card's own buttons is that button's.
  const { finish, next } = tour;
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") {
        event.preventDefault();
        finish();
      } else if (event.key === "Enter" && !(event.target instanceof HTMLButtonElement)) {
        event.preventDefault();
        if (last) finish();
        else next();
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [finish, next, last]);

  return (
    <div className="tour-layer">
      {target ? (
        <div
          className="tour-ring"
          data-testid="tour-ring"
          style={{ top: target.top, left: target.left, width: target.width, height: target.height }}
        />
      ) : (
        <div className="tour-dim" />
      )}
      <div
        ref={cardRef}
        className="tour-card"
        role="dialog"
        aria-modal="true"
        aria-labelledby="tour-title"
        aria-describedby="tour-text"
        style={position ? { top: position.top, left: position.left } : { visibility: "hidden" }}
      >
        <div className="tour-head">
          <span className="tour-count">
            {tour.step + 1} из {TOUR_STEPS.length}
          </span>
          <button type="button" className="link-button" onClick={tour.finish}>
            Пропустить
          </button>
        </div>
        <h2 id="tour-title" className="tour-title">
          {step.title}
        </h2>
        <p id="tour-text" className="tour-text">
          {step.text}
        </p>
        <div className="tour-foot">
          <div className="tour-dots" role="group" aria-label="Шаги подсказок">
            {TOUR_STEPS.map((s, index) => (
              <span
                key={s.target}
                className={index === tour.step ? "tour-dot current" : "tour-dot"}
                aria-current={index === tour.step ? "step" : undefined}
              />
            ))}
          </div>
          <div className="tour-buttons">
            <button type="button" className="button" onClick={tour.back} disabled={tour.step === 0}>
              Назад
            </button>
            <button ref={primaryRef} type="button" className="button primary" onClick={last ? tour.finish : tour.next}>
              {last ? "Готово" : "Дальше"}
            </button>
          </div>
        </div>
      </div>
    </div>
  );
}
