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
      { runState: "done", status: "Импорт завершен", percent: 100, etaLabel: "-", reloadArchive: true }],
    ["an error output that says the run was stopped", result({ stderr: "Скачивание ОСТАНОВЛЕНО: телефон отключён" }),
      { runState: "idle", status: "Импорт остановлен", etaLabel: "-", logLine: "Импорт остановлен.", reloadStaging: true, reloadArchive: false }],
    ["a failure with its error output", result({ code: 2, stdout: "Сканирую папку: /x", stderr: "\nusage: sorvena import\nsorvena: error: source folder does not exist: /x\n" }),
      { runState: "blocked", status: "Импорт остановился с ошибкой", logLine: "usage: sorvena import\nsorvena: error: source folder does not exist: /x", reloadStaging: true }],
    ["a failure with output only", result({ stdout: "  Не удалось скачать файлы с iPhone.  " }),
      { runState: "blocked", logLine: "Не удалось скачать файлы с iPhone." }],
    ["a failure that says nothing", result({ code: null, stdout: "  ", stderr: " " }),
      { runState: "blocked", logLine: "Импорт остановился с ошибкой." }],
  ])("%s", (_name, ended, expected) => {
    expect(runEnd(ended)).toMatchObject(expected);
  });
});

describe("the log", () => {
  it("puts each line on top and lets line 501 push the oldest out", () => {
    let log = [...INITIAL_LOG];
    for (let n = 1; n <= LOG_LIMIT - INITIAL_LOG.length; n++) log = addLogLine(log, `строка ${n}`);
    expect(log).toHaveLength(500);
    expect(log.at(-1)).toBe("Нажмите «Импортировать», чтобы начать перенос.");
    log = addLogLine(log, "строка 501");
    expect(log).toHaveLength(500);
    expect(log[0]).toBe("строка 501");
    expect(log.at(-1)).toBe("Проверьте папку архива или выберите свою.");
  });
});
