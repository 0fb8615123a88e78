import { FolderOpen } from "lucide-react";

import { archivePlaceholder } from "../frame/archivePath";
import { SettingsPanel } from "./SettingsPanel";

interface ArchiveFolderPanelProps {
  archivePath: string;
  defaultArchivePath: string;
  onArchivePathChange(path: string): void;
  onChooseArchive(): void;
}

export function ArchiveFolderPanel({ archivePath, defaultArchivePath, onArchivePathChange, onChooseArchive }: ArchiveFolderPanelProps) {
  return (
    <SettingsPanel icon={FolderOpen} title="Папка архива">
      <p className="panel-text">Сюда НОЛИКА раскладывает фото и видео по годам, месяцам и дням.</p>
      <div className="field-row">
        <input
          className="input"
          aria-label="Папка архива"
          value={archivePath}
          placeholder={archivePlaceholder(defaultArchivePath)}
          spellCheck={false}
          onChange={(event) => onArchivePathChange(event.target.value)}
        />
        <button type="button" className="button" onClick={onChooseArchive}>
          Выбрать
        </button>
      </div>
    </SettingsPanel>
  );
}
