// The import history as the backend's history-json prints it: an array of sessions, newest
// first. The page reads only what its rows show.
import { lastPathPart } from "./paths";

export interface HistorySession {
  id: number;
  started_at: string;
  finished_at?: string | null;
  source_type: string;
  source_path?: string;
  archive_path?: string;
  status: string;
  media_found?: number;
  new_files: number;
  duplicates: number;
  imported: number;
  error_text?: string;
  // Files of this import that its backups did not receive; absent when it wrote no backup.
  backup_missing?: number;
}

// Parses the backend's answer; throws a Russian text when it is not a list of sessions.
export function parseHistory(text: string): HistorySession[] {
  let value: unknown;
  try {
    value = JSON.parse(text);
  } catch {
    throw "История импорта повреждена: ответ не читается как JSON.";
  }
  if (!Array.isArray(value) || !value.every((entry) => typeof entry === "object" && entry !== null)) {
    throw "История импорта повреждена: ожидался список сессий.";
  }
  return value as HistorySession[];
}

export const STATUS_LABELS: Readonly<Record<string, string>> = {
  completed: "Готово",
  running: "В процессе",
  stopped: "Остановлено",
  error: "Ошибка",
  undone: "Отменён",
};

export const SOURCE_LABELS: Readonly<Record<string, string>> = {
  folder: "Папка",
  iphone: "iPhone",
  iphone_windows: "iPhone",
  android: "Android",
  android_windows: "Android",
};

const label = (table: Readonly<Record<string, string>>, key: string) => (Object.hasOwn(table, key) ? table[key] : key);

export const statusLabel = (status: string) => label(STATUS_LABELS, status);

// Where a session's files came from: the folder's own name for a folder import, «iPhone» or
// «Android» for a phone, the backend's word for anything else.
export function sourceLabel(session: Pick<HistorySession, "source_type" | "source_path">): string {
  if (session.source_type === "folder" && session.source_path?.trim()) {
    const name = lastPathPart(session.source_path);
    return name === "файл" ? SOURCE_LABELS.folder : name;
  }
  return label(SOURCE_LABELS, session.source_type);
}
