import { importBackupFolder, useBackupSettings } from "../settings/backupSettings";
import "../settings/backup.css";

// «и в резервную копию: …» under the archive field while every import also copies there.
export function BackupNote() {
  const [settings] = useBackupSettings();
  const folder = importBackupFolder(settings);
  if (!folder) return null;
  return (
    <p className="backup-note" data-testid="backup-note" title={folder}>
      и в резервную копию: {folder}
    </p>
  );
}
