import { PrefRow, SettingsPanel } from "./SettingsPanel";

interface UpdatesPanelProps {
  busy: boolean;
  status: string;
  // A failure's technical detail, folded.
  detail: string;
  onCheck(): void;
}

export function UpdatesPanel({ busy, status, detail, onCheck }: UpdatesPanelProps) {
  return (
    <SettingsPanel title="Обновления" description="Новые версии НОЛИКА проверяются по подписи перед установкой.">
      <PrefRow
        title="Версия программы"
        subtitle={
          <span role="status" data-testid="update-status">
            {status}
          </span>
        }
      >
        <button type="button" className="button" onClick={onCheck} disabled={busy}>
          {busy ? "Проверяю..." : "Проверить"}
        </button>
      </PrefRow>
      {detail && (
        <div className="pref-row wide">
          <details className="notice-details">
            <summary>Подробности</summary>
            <pre className="notice-detail-text">{detail}</pre>
          </details>
        </div>
      )}
    </SettingsPanel>
  );
}
