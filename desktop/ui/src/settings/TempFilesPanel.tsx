import { HardDrive } from "lucide-react";

import { SettingsPanel } from "./SettingsPanel";

export function TempFilesPanel() {
  return (
    <SettingsPanel icon={HardDrive} title="Временные файлы">
      <p className="panel-text">Очистка временных папок архива</p>
    </SettingsPanel>
  );
}
