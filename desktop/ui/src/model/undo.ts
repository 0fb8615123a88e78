// The undo of one import and the archive check, as the shell's undo_import and verify_archive
// commands answer them (the backend's --json results).

import { russianDateTime } from "./dates";
import { sourceLabel, type HistorySession } from "./history";
import { countOf, FILES } from "./plural";

export interface UndoKeptFile {
  path: string;
  source_path: string;
  reason: string;
}

export interface UndoResult {
  session_id: number;
  dry_run: boolean;
  moved: boolean;
  already_undone: boolean;
  removed: number;
  restored: number;
  kept: number;
  missing: number;
  kept_files: UndoKeptFile[];
}

export type FindingKind = "changed" | "missing" | "untracked";

export interface VerifyFinding {
  kind: FindingKind;
  path: string;
  detail: string;
}

export interface VerifyResult {
  checked: number;
  intact: number;
  changed: number;
  missing: number;
  untracked: number;
  adopted: number;
  // Missing files found again among the untracked ones, the journal pointed at their new place.
  found_moved: number;
  // After an adoption only what the journal still does not account for.
  findings: VerifyFinding[];
  more: number;
}

export interface VerifyProgressEvent {
  done: number;
  total: number;
  line: string;
}

// Only folder imports that brought files can be undone (a phone's copy in the archive may be the
// only one), and an undone one only once.
export function canUndo(session: HistorySession): boolean {
  return (
    session.source_type === "folder" &&
    session.status !== "undone" &&
    Number.isInteger(session.id) &&
    (session.imported ?? 0) > 0
  );
}

// The import the dialog is about: "импорт из папки «Фото» от 19 декабря 2026, 10:35, 3 файла".
export function undoSubject(session: HistorySession): string {
  const files = countOf(session.imported ?? 0, FILES);
  return `Импорт из папки «${sourceLabel(session)}» от ${russianDateTime(session.started_at)}: ${files}`;
}

// What the status line says once an undo has ended.
export function undoDoneText(result: UndoResult): string {
  if (result.already_undone) return "Этот импорт уже был отменён";
  const parts = [
    result.removed > 0 && `убрано из архива ${result.removed}`,
    result.restored > 0 && `возвращено в папку ${result.restored}`,
    result.kept > 0 && `оставлено ${result.kept}`,
  ].filter(Boolean);
  return parts.length > 0 ? `Импорт отменён: ${parts.join(", ")}` : "Импорт отменён";
}

export const FINDING_LABELS: Readonly<Record<FindingKind, string>> = {
  changed: "Изменён",
  missing: "Пропал",
  untracked: "Нет в журнале",
};

export const KEPT_REASONS: Readonly<Record<string, string>> = {
  changed: "изменён после импорта",
  source_changed: "по исходному пути теперь другой файл",
  source_missing: "исходного файла больше нет",
  source_folder_missing: "исходной папки нет",
  converted: "сконвертирован в JPEG, исходного HEIC нет",
  shared: "записан и другим импортом",
  outside_archive: "путь за пределами архива",
  unreadable: "не удалось прочитать",
};

// The dialog's lines: what an undo would do, from its dry run.
export function undoPlanLines(plan: UndoResult): string[] {
  const lines: string[] = [];
  if (plan.removed > 0) lines.push(`Удалить из архива: ${plan.removed} (копии есть в исходной папке)`);
  if (plan.restored > 0) lines.push(`Вернуть в исходную папку: ${plan.restored}`);
  if (plan.kept > 0) lines.push(`Оставить в архиве: ${plan.kept}`);
  if (plan.missing > 0) lines.push(`Уже нет в архиве: ${plan.missing}`);
  if (lines.length === 0) lines.push("В архиве нечего менять: файлов этого импорта там нет.");
  return lines;
}

// A finding's path as the panel shows it: below the archive folder, relative to it.
export function pathInArchive(path: string, archivePath: string): string {
  const folder = archivePath.replace(/\/+$/, "");
  return folder && path.startsWith(`${folder}/`) ? path.slice(folder.length + 1) : path;
}
