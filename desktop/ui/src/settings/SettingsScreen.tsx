import type { UpdateCheck } from "../update/useUpdateCheck";
import { ArchiveCheckPanel } from "./ArchiveCheckPanel";
import { ArchiveFolderPanel } from "./ArchiveFolderPanel";
import { HintsPanel } from "./HintsPanel";
import { TempFilesPanel } from "./TempFilesPanel";
import { UpdatesPanel } from "./UpdatesPanel";

export interface SettingsScreenProps {
  archivePath: string;
  defaultArchivePath: string;
  onArchivePathChange(path: string): void;
  onChooseArchive(): void;
  update: UpdateCheck;
  onShowTour(): void;
}

// The settings section: its panels in a two-column grid, one component each.
export function SettingsScreen(props: SettingsScreenProps) {
  return (
    <div className="screen">
      <header className="screen-header">
        <h1 className="screen-title">Настройки</h1>
        <p className="screen-subtitle">Папка архива, обновления и подсказки</p>
      </header>
      <div className="settings-grid">
        <ArchiveFolderPanel
          archivePath={props.archivePath}
          defaultArchivePath={props.defaultArchivePath}
          onArchivePathChange={props.onArchivePathChange}
          onChooseArchive={props.onChooseArchive}
        />
        <ArchiveCheckPanel archivePath={props.archivePath} />
        <UpdatesPanel busy={props.update.busy} status={props.update.status} onCheck={props.update.check} />
        <TempFilesPanel />
        <HintsPanel onShowTour={props.onShowTour} />
      </div>
    </div>
  );
}
