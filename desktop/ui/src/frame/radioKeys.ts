import type { KeyboardEvent } from "react";

const STEPS: Readonly<Record<string, number>> = { ArrowRight: 1, ArrowDown: 1, ArrowLeft: -1, ArrowUp: -1 };

// The keys of a radio group, as ARIA's radio group pattern has them: the arrows move to the
// next or previous choice and choose it (wrapping at the ends), Home and End go to the first and
// the last. Only the chosen radio is in the tab order (tabIndex 0, the others -1).
export function radioGroupKeyDown<T>(event: KeyboardEvent<HTMLElement>, values: readonly T[], current: T, choose: (value: T) => void) {
  const index = values.indexOf(current);
  let next: number;
  if (event.key in STEPS) next = (Math.max(index, 0) + STEPS[event.key] + values.length) % values.length;
  else if (event.key === "Home") next = 0;
  else if (event.key === "End") next = values.length - 1;
  else return;
  event.preventDefault();
  choose(values[next]);
  const radios = event.currentTarget.querySelectorAll<HTMLElement>('[role="radio"]');
  radios[next]?.focus();
}
