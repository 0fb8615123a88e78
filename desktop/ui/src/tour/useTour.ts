import { useCallback, useState } from "react";

import { TOUR_STEPS, type TourStep } from "./tourSteps";
import { forgetTourCompleted, markTourCompleted, tourCompleted } from "./tourStorage";

export interface Tour {
  visible: boolean;
  // 0-based index into TOUR_STEPS.
  step: number;
  current: TourStep;
  next(): void;
  back(): void;
  // "Готово" and "Пропустить": remembered, so the tour stays hidden at the next launch.
  finish(): void;
  // "Показать" in the settings: from the first step again.
  restart(): void;
}

// The tour's state. It starts visible unless local storage says it was completed.
export function useTour(): Tour {
  const [visible, setVisible] = useState(() => !tourCompleted());
  const [step, setStep] = useState(0);

  const next = useCallback(() => setStep((s) => Math.min(s + 1, TOUR_STEPS.length - 1)), []);
  const back = useCallback(() => setStep((s) => Math.max(s - 1, 0)), []);
  const finish = useCallback(() => {
    markTourCompleted();
    setVisible(false);
  }, []);
  const restart = useCallback(() => {
    forgetTourCompleted();
    setStep(0);
    setVisible(true);
  }, []);

  return { visible, step, current: TOUR_STEPS[step], next, back, finish, restart };
}
