import { useCallback, useRef, useState } from "react";

import { invoke } from "../bridge";
import { errorText } from "../model/errorText";

export type IphoneRepairStep =
  | { kind: "idle" }
  | { kind: "repairing" }
  | { kind: "repaired" }
  | { kind: "failed"; text: string };

export interface IphoneRepair {
  step: IphoneRepairStep;
  // Restarts the iPhone connection service; the system asks for the administrator password.
  repair(): void;
  // Forgets the last outcome (a new import has started).
  reset(): void;
}

// "Восстановить iPhone": the shell's repair_iphone_connection, one at a time. It waits for the
// administrator password prompt, so it may take as long as the user does.
export function useIphoneRepair(): IphoneRepair {
  const [step, setStep] = useState<IphoneRepairStep>({ kind: "idle" });
  const running = useRef(false);

  const repair = useCallback(() => {
    if (running.current) return;
    running.current = true;
    setStep({ kind: "repairing" });
    invoke<string>("repair_iphone_connection")
      .then(
        () => setStep({ kind: "repaired" }),
        (error) => setStep({ kind: "failed", text: errorText(error) }),
      )
      .finally(() => {
        running.current = false;
      });
  }, []);

  const reset = useCallback(() => {
    if (!running.current) setStep({ kind: "idle" });
  }, []);

  return { step, repair, reset };
}
