import { FittedPath } from "../frame/FittedPath";
import { importBackupFolder, useBackupSettings } from "../settings/backupSettings";
import "../settings/backup.css";

// «и в резервную копию: …» under the archive field while every import also copies there; a long
// folder keeps its start and its end, as the archive field does.
export function BackupNote() {
  const [settings] = useBackupSettings();
  const folder = importBackupFolder(settings);
  if (!folder) return null;
  return (
    <p className="backup-note" data-testid="backup-note">
      <span className="backup-note-label">и в резервную копию: </span>
      <FittedPath path={folder} />
    </p>
  );
}
