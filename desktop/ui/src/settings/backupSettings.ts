// The backup settings a user expects to find again after a restart (the backup folder, whether
// every import also copies there, when the backup was last brought up to date), kept in the web
// view's local storage. Every component reading them hears a change made by another at once.
import { useCallback, useEffect, useState } from "react";

export const BACKUP_STORAGE_KEY = "nolika:backup:v1";
const CHANGED_EVENT = "nolika-backup-changed";

export interface BackupSettings {
  folder: string;
  everyImport: boolean;
  // Milliseconds since the epoch of the last complete «Обновить резервную копию»; null: never.
  lastUpdate: number | null;
}

export const NO_BACKUP: BackupSettings = { folder: "", everyImport: false, lastUpdate: null };

export function loadBackupSettings(): BackupSettings {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(BACKUP_STORAGE_KEY) ?? "null");
    if (typeof value !== "object" || value === null) return NO_BACKUP;
    const saved = value as Partial<Record<keyof BackupSettings, unknown>>;
    return {
      folder: typeof saved.folder === "string" ? saved.folder : "",
      everyImport: saved.everyImport === true,
      lastUpdate: typeof saved.lastUpdate === "number" ? saved.lastUpdate : null,
    };
  } catch {
    return NO_BACKUP;
  }
}

export function saveBackupSettings(settings: BackupSettings): void {
  try {
    window.localStorage.setItem(BACKUP_STORAGE_KEY, JSON.stringify(settings));
  } catch {
    // Kept for this session only; nothing else depends on it.
  }
  window.dispatchEvent(new Event(CHANGED_EVENT));
}

// The folder every import also copies into, or "" when imports do not back up.
export function importBackupFolder(settings: BackupSettings): string {
  return settings.everyImport ? settings.folder.trim() : "";
}

export function useBackupSettings(): [BackupSettings, (change: Partial<BackupSettings>) => void] {
  const [settings, setSettings] = useState(loadBackupSettings);
  useEffect(() => {
    const reload = () => setSettings(loadBackupSettings());
    window.addEventListener(CHANGED_EVENT, reload);
    return () => window.removeEventListener(CHANGED_EVENT, reload);
  }, []);
  const change = useCallback((part: Partial<BackupSettings>) => {
    saveBackupSettings({ ...loadBackupSettings(), ...part });
  }, []);
  return [settings, change];
}
