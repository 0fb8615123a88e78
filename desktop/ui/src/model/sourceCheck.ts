// What stops a folder import before it starts: no archive, no source, a source inside the
// archive (an undo would then take the only copy), or the shell's check_source_folder answer
// ("Папка не найдена: …", "Это не папка: …", "Нет доступа к папке: …",
// "Папка источника находится внутри архива: …").

export interface StartProblem {
  // The status line.
  status: string;
  // The log line and the notice's sentence.
  text: string;
}

const normal = (path: string) => path.trim().replace(/\\/g, "/").replace(/\/+$/, "");

// Whether `path` is `folder` or lies below it, compared as written (the shell compares the
// canonical folders).
export function isWithin(path: string, folder: string): boolean {
  const [inner, outer] = [normal(path), normal(folder)];
  return outer !== "" && (inner === outer || inner.startsWith(`${outer}/`));
}

// The problems the page sees by itself, in the order a user fixes them; null: ask the shell.
export function startProblem(folderSource: boolean, sourcePath: string, archivePath: string): StartProblem | null {
  if (!archivePath.trim()) return { status: "Выберите папку архива", text: "Архив не выбран." };
  if (!folderSource) return null;
  if (!sourcePath.trim()) return { status: "Выберите папку с файлами", text: "Источник не выбран." };
  if (isWithin(sourcePath, archivePath)) {
    return {
      status: "Источник внутри архива",
      text: `Папка источника находится внутри архива: ${sourcePath.trim()}. Выберите папку вне архива.`,
    };
  }
  return null;
}

const SHELL_STATUSES: readonly [prefix: string, status: string][] = [
  ["Папка не найдена", "Папка источника не найдена"],
  ["Это не папка", "Источник — не папка"],
  ["Нет доступа к папке", "Нет доступа к папке источника"],
  ["Папка источника находится внутри архива", "Источник внутри архива"],
];

// The shell's refusal as the screen shows it; its own sentence stays the text.
export function sourceRefusal(answer: string): StartProblem {
  const text = answer.trim();
  const status = SHELL_STATUSES.find(([prefix]) => text.startsWith(prefix))?.[1] ?? "Папку источника нельзя импортировать";
  return { status, text };
}
