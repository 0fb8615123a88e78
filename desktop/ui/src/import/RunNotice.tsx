import { RotateCw, TriangleAlert } from "lucide-react";

import type { FailureNotice } from "../model/runFailure";
import { RepairButton, RepairOutcome } from "./IphoneRepairAction";
import type { IphoneRepair } from "./useIphoneRepair";

interface RunNoticeProps {
  notice: FailureNotice;
  // The run failed because the iPhone connection service did not answer.
  iphoneConnectionLost: boolean;
  repair: IphoneRepair;
  // «Попробовать снова», when starting again may help (a phone, a busy archive); else none.
  onRetry: (() => void) | null;
  disabled: boolean;
}

// A failed run or a refused start: one sentence of what happened and what to do, at most one
// button, the technical rest folded under «Подробности».
export function RunNotice({ notice, iphoneConnectionLost, repair, onRetry, disabled }: RunNoticeProps) {
  const title = iphoneConnectionLost ? "Служба подключения iPhone не отвечает" : null;
  return (
    <div
      className="notice-card"
      role="group"
      aria-label={iphoneConnectionLost ? "Подключение iPhone" : "Ошибка импорта"}
      data-testid="run-notice"
    >
      <TriangleAlert size={22} aria-hidden="true" className="notice-icon" />
      <div className="notice-body">
        {title && <span className="notice-title">{title}</span>}
        <p className="notice-text">{notice.text}</p>
        {iphoneConnectionLost && (
          <span className="notice-hint">Её можно перезапустить: система попросит пароль администратора.</span>
        )}
        {iphoneConnectionLost && <RepairOutcome step={repair.step} />}
        {notice.detail && (
          <details className="notice-details">
            <summary>Подробности</summary>
            <pre className="notice-detail-text">{notice.detail}</pre>
          </details>
        )}
      </div>
      {iphoneConnectionLost ? (
        <RepairButton repair={repair} disabled={disabled} className="button primary" />
      ) : (
        onRetry && (
          <button type="button" className="button primary notice-action" disabled={disabled} onClick={onRetry}>
            <RotateCw size={16} aria-hidden="true" />
            Попробовать снова
          </button>
        )
      )}
    </div>
  );
}
