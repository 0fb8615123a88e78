import { RefreshCw } from "lucide-react";

import { SettingsPanel } from "./SettingsPanel";

interface UpdatesPanelProps {
  busy: boolean;
  status: string;
  onCheck(): void;
}

export function UpdatesPanel({ busy, status, onCheck }: UpdatesPanelProps) {
  return (
    <SettingsPanel icon={RefreshCw} title="Обновления">
      <p className="panel-text" role="status" data-testid="update-status">
        {status}
      </p>
      <div className="panel-actions">
        <button type="button" className="button" onClick={onCheck} disabled={busy}>
          {busy ? "Проверяю..." : "Проверить"}
        </button>
      </div>
    </SettingsPanel>
  );
}
