import type { UpdateCheck } from "../update/useUpdateCheck";
import { ArchiveCheckPanel } from "./ArchiveCheckPanel";
import { ArchiveFolderPanel } from "./ArchiveFolderPanel";
import { BackupPanel } from "./BackupPanel";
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
  // An import is running: its staging folder must not be cleared under it.
  importBusy: boolean;
}

// The settings section: preference groups in one centred column, one component each.
export function SettingsScreen(props: SettingsScreenProps) {
  return (
    <div className="screen settings-screen">
      <header className="screen-header">
        <h1 className="screen-title">Настройки</h1>
        <p className="screen-subtitle">Папка архива, резервная копия, проверка, временные файлы и обновления</p>
      </header>
      <div className="settings-column">
        <ArchiveFolderPanel
          archivePath={props.archivePath}
          defaultArchivePath={props.defaultArchivePath}
          onArchivePathChange={props.onArchivePathChange}
          onChooseArchive={props.onChooseArchive}
        />
        <BackupPanel archivePath={props.archivePath} busy={props.importBusy} />
        <ArchiveCheckPanel archivePath={props.archivePath} />
        <UpdatesPanel
          busy={props.update.busy}
          status={props.update.status}
          detail={props.update.detail}
          onCheck={props.update.check}
        />
        <TempFilesPanel archivePath={props.archivePath} busy={props.importBusy} />
        <HintsPanel onShowTour={props.onShowTour} />
      </div>
    </div>
  );
}
