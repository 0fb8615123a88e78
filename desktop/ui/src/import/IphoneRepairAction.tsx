import { PlugZap } from "lucide-react";

import type { IphoneRepair, IphoneRepairStep } from "./useIphoneRepair";

// What the user does once the service has been restarted: the phone must connect anew.
export const IPHONE_REPAIRED_TEXT =
  "Служба подключения перезапущена. Отключите и снова подключите iPhone, разблокируйте его и повторите импорт.";

interface IphoneRepairActionProps {
  repair: IphoneRepair;
  // An import is running: restarting the service now would break it.
  disabled: boolean;
}

// The same repair as a quiet action of the iPhone source, for a phone that is not found.
export function IphoneRepairQuietAction({ repair, disabled }: IphoneRepairActionProps) {
  return (
    <div className="repair-quiet">
      <div className="repair-quiet-row">
        <RepairButton repair={repair} disabled={disabled} className="link-button" />
        <span className="check-hint">если iPhone не находится</span>
      </div>
      <RepairOutcome step={repair.step} />
    </div>
  );
}

export function RepairButton({ repair, disabled, className }: IphoneRepairActionProps & { className: string }) {
  const busy = repair.step.kind === "repairing";
  return (
    <button
      type="button"
      className={className + " repair-button"}
      disabled={disabled || busy}
      onClick={repair.repair}
      title="Перезапустить службу подключения iPhone (нужен пароль администратора)"
    >
      <PlugZap size={16} aria-hidden="true" />
      {busy ? "Восстанавливаю..." : "Восстановить iPhone"}
    </button>
  );
}

export function RepairOutcome({ step }: { step: IphoneRepairStep }) {
  switch (step.kind) {
    case "idle":
      return null;
    case "repairing":
      return (
        <p className="repair-text" role="status">
          Введите пароль администратора в окне системы.
        </p>
      );
    case "repaired":
      return (
        <p className="repair-text" role="status">
          {IPHONE_REPAIRED_TEXT}
        </p>
      );
    case "failed":
      return (
        <p className="repair-text error-text" role="alert">
          {step.text}
        </p>
      );
  }
}
