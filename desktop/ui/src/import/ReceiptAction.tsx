import { useState } from "react";

import type { HistorySession } from "../model/history";
import { ReceiptCard } from "./ReceiptCard";

// «Квитанция» on a history row: opens the receipt of that import under the row.
export function ReceiptAction({ archivePath, session }: { archivePath: string; session: HistorySession }) {
  const [open, setOpen] = useState(false);
  return (
    <>
      <button type="button" className="button" aria-expanded={open} onClick={() => setOpen(!open)}>
        Квитанция
      </button>
      {open && (
        <div className="history-receipt">
          <ReceiptCard archivePath={archivePath} sessionId={session.id} />
        </div>
      )}
    </>
  );
}
