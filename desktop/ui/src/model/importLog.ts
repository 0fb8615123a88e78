// The import log: in time order, oldest first, at most the 500 newest lines.
export const LOG_LIMIT = 500;

export const INITIAL_LOG: readonly string[] = [
  "Выберите источник: папку, iPhone или Android.",
  "Проверьте папку архива или выберите свою.",
  "Нажмите «Импортировать», чтобы начать перенос.",
];

export function addLogLine(log: readonly string[], line: string): string[] {
  const next = [...log, line];
  return next.length > LOG_LIMIT ? next.slice(next.length - LOG_LIMIT) : next;
}
