import { archivePlaceholder } from "../frame/archivePath";
import { PathField } from "../frame/PathField";
import { PrefRow, SettingsPanel } from "./SettingsPanel";

interface ArchiveFolderPanelProps {
  archivePath: string;
  defaultArchivePath: string;
  onArchivePathChange(path: string): void;
  onChooseArchive(): void;
}

// The archive folder: typed in or chosen; out of focus the field shows the path's start and end.
export function ArchiveFolderPanel({ archivePath, defaultArchivePath, onArchivePathChange, onChooseArchive }: ArchiveFolderPanelProps) {
  return (
    <SettingsPanel title="Папка архива" description="Сюда НОЛИКА раскладывает фото и видео по годам, месяцам и дням.">
      <PrefRow title="Папка" wide>
        <PathField
          aria-label="Папка архива"
          path={archivePath}
          placeholder={archivePlaceholder(defaultArchivePath)}
          onPathChange={onArchivePathChange}
        />
        <button type="button" className="button" onClick={onChooseArchive}>
          Выбрать
        </button>
      </PrefRow>
    </SettingsPanel>
  );
}
