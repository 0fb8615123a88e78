// A failed run as one notice: one sentence of what happened (the backend's own Russian text,
// said once however often the output repeats it) and the technical rest, folded away.
import type { ImportResult } from "../bridge";

export interface FailureNotice {
  text: string;
  // The other output lines, each once; "" when there are none.
  detail: string;
}

const CYRILLIC = /[А-Яа-яЁё]/;
// The technical lines of a failure report: the exit code and the command line.
const TECHNICAL = /^(Код|Команда|Вывод|Технические детали):/;

// A sentence of the standard output: its progress lines ("Сканирую папку: /x", "Ищу iPhone...")
// do not end with a single full stop.
const SENTENCE = /[^.]\.$/;

const uniqueLines = (text: string) => Array.from(new Set(text.split("\n").map((line) => line.trim()).filter(Boolean)));

// Whether a line reads as a sentence for the user: Russian, not one of the technical lines.
const readable = (line: string) => CYRILLIC.test(line) && !TECHNICAL.test(line);

// The message of a text from the shell or the backend: its first Russian sentence-line, or
// `fallback` when it has none (English library text, usage text); the rest is the detail.
export function readableText(raw: string, fallback: string): FailureNotice {
  const lines = uniqueLines(raw);
  const message = lines.find(readable);
  const text = message ?? fallback;
  return { text, detail: lines.filter((line) => line !== message).join("\n") };
}

// Advice says what happened and what to do: two sentences at least ("iPhone не найден.
// Подключите…"), where a bare summary ("Не удалось скачать файлы.") has one.
const ADVICE = /[.!?»)]\s+[А-ЯЁA-Z«]/;

// The notice of a failed import: the first advice of the error output, then of the standard
// output, else the error output's first message, else the standard output's last sentence (a
// phone's helper prints its progress before its error).
export function failureNotice(result: Pick<ImportResult, "stdout" | "stderr">): FailureNotice {
  const errors = uniqueLines(result.stderr);
  const output = uniqueLines(result.stdout);
  const sentences = output.filter((line) => readable(line) && SENTENCE.test(line));
  const advice = (line: string) => readable(line) && ADVICE.test(line);
  const message =
    errors.find(advice) ?? sentences.find(advice) ?? errors.find(readable) ?? sentences.at(-1);
  const text = message ?? "Программа импорта завершилась с ошибкой, не объяснив её.";
  const detail = Array.from(new Set([...errors, ...output.filter((line) => /^ERROR:/.test(line) || TECHNICAL.test(line))]))
    .filter((line) => line !== message)
    .join("\n");
  return { text, detail };
}
