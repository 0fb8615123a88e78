import { describe, expect, it } from "vitest";

import type { ImportResult } from "../bridge";
import { addLogLine, INITIAL_LOG, LOG_LIMIT } from "./importLog";
import { runEnd } from "./runEnd";

const result = (patch: Partial<ImportResult>): ImportResult => ({
  success: false,
  code: 1,
  stdout: "",
  stderr: "",
  stopped: false,
  ...patch,
});

describe("the end of a run", () => {
  it.each([
    ["a stop the user asked for, whatever else", result({ stopped: true, success: true, code: null, stderr: "Импорт остановлен пользователем." }),
      { runState: "idle", status: "Импорт остановлен", logLine: "Импорт остановлен пользователем.", reloadStaging: false, reloadArchive: false }],
    ["success", result({ success: true, code: 0, stdout: "imported: 2" }),
      { runState: "done", status: "Импорт завершён", percent: 100, etaLabel: "-", reloadArchive: true }],
    ["an error output that says the run was stopped", result({ stderr: "Скачивание ОСТАНОВЛЕНО: телефон отключён" }),
      { runState: "idle", status: "Импорт остановлен", etaLabel: "-", logLine: "Импорт остановлен.", reloadStaging: true, reloadArchive: false }],
    ["a failure with usage text", result({ code: 2, stdout: "Сканирую папку: /x", stderr: "\nusage: sorvena import\nsorvena: error: source folder does not exist: /x\n" }),
      { runState: "blocked", status: "Импорт остановился с ошибкой", logLine: "Программа импорта завершилась с ошибкой, не объяснив её.", reloadStaging: true,
        notice: { text: "Программа импорта завершилась с ошибкой, не объяснив её.", detail: "usage: sorvena import\nsorvena: error: source folder does not exist: /x" } }],
    ["a failure with output only", result({ stdout: "  Не удалось скачать файлы с iPhone.  " }),
      { runState: "blocked", logLine: "Не удалось скачать файлы с iPhone." }],
    ["the archive held by another writer", result({ stderr: "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания." }),
      { runState: "blocked", status: "Архив занят", logLine: "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания." }],
    ["a failure that says nothing", result({ code: null, stdout: "  ", stderr: " " }),
      { runState: "blocked", logLine: "Программа импорта завершилась с ошибкой, не объяснив её." }],
  ])("%s", (_name, ended, expected) => {
    expect(runEnd(ended)).toMatchObject(expected);
  });
});

describe("the log", () => {
  it("adds each line at the end and lets line 501 push the oldest out", () => {
    let log = [...INITIAL_LOG];
    for (let n = 1; n <= LOG_LIMIT - INITIAL_LOG.length; n++) log = addLogLine(log, `строка ${n}`);
    expect(log).toHaveLength(500);
    expect(log[0]).toBe("Выберите источник: папку, iPhone или Android.");
    expect(log.at(-1)).toBe("строка 497");
    log = addLogLine(log, "строка 501");
    expect(log).toHaveLength(500);
    expect(log.at(-1)).toBe("строка 501");
    expect(log[0]).toBe("Проверьте папку архива или выберите свою.");
  });
});
