import { useEffect, useState } from "react";

import { invoke } from "../bridge";
import { errorText } from "../model/errorText";
import { parseHistory } from "../model/history";
import { FILES, pluralForm } from "../model/plural";
import { fileName, groupedCount, parseReceipt, type Receipt } from "../model/receipt";
import "../settings/backup.css";

type Loaded = { kind: "loading" } | { kind: "ready"; receipt: Receipt } | { kind: "failed"; text: string };

// "1 234 файла": the count grouped, the word agreeing with it.
const files = (count: number) => `${groupedCount(count)} ${pluralForm(count, FILES)}`;

// What of an import's source may be deleted now: every such file was read back from the disk in
// the archive (and in the backup). The program itself never deletes anything from a phone.
export function ReceiptCard({ archivePath, sessionId }: { archivePath: string; sessionId: number }) {
  const [loaded, setLoaded] = useState<Loaded>({ kind: "loading" });
  useEffect(() => {
    let current = true;
    setLoaded({ kind: "loading" });
    invoke<string>("load_receipt", { archivePath, sessionId })
      .then((text) => parseReceipt(text))
      .then(
        (receipt) => current && setLoaded({ kind: "ready", receipt }),
        (error) => current && setLoaded({ kind: "failed", text: errorText(error) }),
      );
    return () => {
      current = false;
    };
  }, [archivePath, sessionId]);

  if (loaded.kind === "loading") {
    return (
      <div className="receipt-card" data-testid="receipt-card">
        <p className="panel-text">Проверяю каждый файл в архиве...</p>
      </div>
    );
  }
  if (loaded.kind === "failed") {
    return (
      <div className="receipt-card" data-testid="receipt-card">
        <p className="panel-text error-text">{loaded.text}</p>
      </div>
    );
  }
  const { receipt } = loaded;
  const phone = receipt.source_type !== "folder";
  const where = receipt.backups.length > 0 ? "каждый проверен в архиве и в резервной копии" : "каждый проверен в архиве";
  return (
    <div className="receipt-card" data-testid="receipt-card" aria-label="Квитанция импорта">
      <p className="receipt-safe">
        {phone ? "Можно удалить с телефона" : "Можно удалить из папки"}: {files(receipt.safe.length)} — {where}
      </p>
      {receipt.not_safe.length > 0 && (
        <>
          <p className="receipt-keep">Не удаляйте: {files(receipt.not_safe.length)}</p>
          <ul className="receipt-list" aria-label="Не удаляйте">
            {receipt.not_safe.map((file) => (
              <li key={file.path} title={file.path}>
                {fileName(file.path)} — {file.reason}
              </li>
            ))}
          </ul>
        </>
      )}
    </div>
  );
}

// The receipt of the newest phone import of the archive, after a run ends.
export function LatestPhoneReceipt({ archivePath }: { archivePath: string }) {
  const [sessionId, setSessionId] = useState<number | null>(null);
  useEffect(() => {
    let current = true;
    invoke<string>("load_history", { archivePath })
      .then((text) => parseHistory(text).find((session) => session.source_type !== "folder"))
      .then(
        (session) => current && setSessionId(session ? session.id : null),
        () => current && setSessionId(null),
      );
    return () => {
      current = false;
    };
  }, [archivePath]);
  return sessionId === null ? null : <ReceiptCard archivePath={archivePath} sessionId={sessionId} />;
}
