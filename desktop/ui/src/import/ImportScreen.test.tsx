import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { App } from "../App";
import type { ImportResult, TempStagingItem } from "../bridge";
import { MOCK_ENVIRONMENT, mockShell, type BridgeMock } from "../bridge/mock";
import { TOUR_STORAGE_KEY } from "../tour/tourStorage";

const ARCHIVE = MOCK_ENVIRONMENT.default_archive_path;
let bridge: BridgeMock;

const HISTORY = JSON.stringify([
  { id: 3, started_at: "2026-12-19 10:35:02", source_type: "folder", source_path: "/media/анна/Карта/DCIM/", status: "completed", new_files: 11, duplicates: 8, imported: 11 },
  { id: 2, started_at: "2024-05-01T13:45:10", source_type: "iphone_windows", status: "error", new_files: 0, duplicates: 0, imported: 0 },
  { id: 1, started_at: "", source_type: "camera", status: "queued", new_files: 7, duplicates: 2, imported: 7 },
]) + "\n";

function setup(handlers: Record<string, (args: Record<string, unknown>) => unknown> = {}) {
  bridge = mockShell({
    start_import: () => null,
    stop_import: () => null,
    ...handlers,
  });
  render(<App />);
  return screen.findByTitle(ARCHIVE);
}

const button = (name: string) => screen.getByRole("button", { name }) as HTMLButtonElement;
const status = () => screen.getByTestId("import-status").textContent;
const log = () => within(screen.getByTestId("import-log")).getAllByRole("listitem").map((li) => li.textContent);
const calls = (command: string) => bridge.calls.filter((call) => call.command === command);
const finish = (result: Partial<ImportResult>) =>
  act(() => bridge.emit("import-finished", { result: { success: false, code: 1, stdout: "", stderr: "", stopped: false, ...result } }));

beforeEach(() => localStorage.setItem(TOUR_STORAGE_KEY, "done"));
afterEach(() => {
  cleanup();
  bridge.uninstall();
  vi.useRealTimers();
});

describe("start", () => {
  it("blocks without an archive folder and starts nothing", async () => {
    const field = await setup();
    fireEvent.change(field, { target: { value: "   " } });
    fireEvent.click(button("Импортировать"));
    expect(status()).toBe("Выберите папку архива");
    expect(log().at(-1)).toBe("Архив не выбран.");
    expect(calls("start_import")).toEqual([]);
  });

  it("blocks a folder import without a source folder", async () => {
    await setup();
    fireEvent.click(button("Импортировать"));
    expect(status()).toBe("Выберите папку с файлами");
    expect(log().at(-1)).toBe("Источник не выбран.");
    expect(calls("start_import")).toEqual([]);
  });

  it("starts an iPhone import without a source folder and sends every option", async () => {
    await setup();
    expect(screen.queryByLabelText(/Полная проверка устройства/)).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /iPhone/ }));
    const source = screen.getByLabelText("Папка источника") as HTMLInputElement;
    expect([source.disabled, source.placeholder, (screen.getByTitle("Выбрать папку источника") as HTMLButtonElement).disabled]).toEqual([true, "iPhone", true]);
    fireEvent.click(screen.getByLabelText(/Полная проверка устройства/));
    fireEvent.click(screen.getByRole("radio", { name: "Видео" }));
    fireEvent.click(button("Импортировать"));

    expect(calls("start_import")).toEqual([
      {
        command: "start_import",
        args: {
          request: {
            sourceMode: "iphone",
            sourcePath: "",
            archivePath: ARCHIVE,
            mediaFilter: "video",
            moveFiles: false,
            convertHeicToJpeg: false,
            fullDeviceCheck: true,
          },
        },
      },
    ]);
    expect(status()).toBe("Импорт: iPhone, Видео");
    expect(log().at(-1)).toBe("Запущен импорт: iPhone");
    expect([button("Импортировать").disabled, button("Остановить").disabled]).toEqual([true, false]);
  });

  it("sends the hidden device check too, and says so when the shell refuses the start", async () => {
    await setup({
      start_import: () => {
        throw "Не удалось найти backend приложения.";
      },
    });
    fireEvent.click(screen.getByRole("radio", { name: /Android/ }));
    fireEvent.click(screen.getByLabelText(/Полная проверка устройства/));
    fireEvent.click(screen.getByRole("radio", { name: /Папка/ }));
    fireEvent.change(screen.getByLabelText("Папка источника"), { target: { value: "/home/анна/Фото" } });
    fireEvent.click(button("Импортировать"));
    await waitFor(() => expect(calls("start_import")).toHaveLength(1));
    expect(calls("start_import")[0].args.request).toMatchObject({ sourceMode: "folder", sourcePath: "/home/анна/Фото", fullDeviceCheck: true });
    await waitFor(() => expect(status()).toBe("Не удалось запустить импорт"));
    expect(log().at(-1)).toBe("Не удалось найти backend приложения.");
    expect(button("Импортировать").disabled).toBe(false);
  });
});

async function startFolderImport(handlers = {}) {
  await setup(handlers);
  fireEvent.change(screen.getByLabelText("Папка источника"), { target: { value: "/home/анна/Фото" } });
  fireEvent.click(button("Импортировать"));
  await waitFor(() => expect(calls("start_import")).toHaveLength(1));
}

describe("a run", () => {
  it("follows the backend's lines, then ends done, loading the history again", async () => {
    await startFolderImport();
    bridge.emit("import-log", { stream: "stdout", line: "К импорту: 4 файлов, 13.7 КБ." });
    bridge.emit("import-log", { stream: "stdout", line: "  Прогресс: 1/4 файлов, 25.0%, 3.4 КБ из 13.7 КБ, скорость 1.0 МБ/с, осталось 2 сек.  " });
    bridge.emit("import-log", { stream: "stdout", line: "   " });
    await screen.findByText("25%");
    expect(status()).toBe("Добавляю новые файлы в архив");
    expect(screen.getByText("1/4")).toBeTruthy();
    expect(screen.getByText("осталось 2 сек")).toBeTruthy();
    expect(log().slice(-2)).toEqual([
      "Добавляю в архив: 4 файла, 13.7 КБ",
      "Прогресс: 1/4 файлов, 25.0%, 3.4 КБ из 13.7 КБ, скорость 1.0 МБ/с, осталось 2 сек.",
    ]);

    const before = calls("load_history").length;
    finish({ success: true, code: 0 });
    expect(status()).toBe("Импорт завершён");
    expect(calls("load_history").length).toBe(before + 1);
    expect([button("Импортировать").disabled, button("Остановить").disabled]).toEqual([false, true]);
  });

  it("shows a sliding bar while a phone is scanned, then counts its download", async () => {
    await setup({ list_temp_staging: () => [] });
    fireEvent.click(screen.getByRole("radio", { name: /Android/ }));
    fireEvent.click(button("Импортировать"));
    const bar = screen.getByRole("progressbar", { name: "Прогресс импорта" });
    bridge.emit("import-log", { stream: "stdout", line: "Временная папка: /var/tmp/sorvena/android-staging/k/1" });
    bridge.emit("import-log", { stream: "stdout", line: "SCANNING: /DCIM/Camera" });
    await waitFor(() => expect(status()).toBe("Проверяю папку: /DCIM/Camera"));
    expect([bar.className, bar.getAttribute("aria-valuenow")]).toEqual(["progress-track indeterminate", null]);

    bridge.emit("import-log", { stream: "stdout", line: "PLAN: media=2 bytes=2048" });
    bridge.emit("import-log", { stream: "stdout", line: "STARTED: 1024 /DCIM/Camera/a.jpg" });
    bridge.emit("import-log", { stream: "stdout", line: "FILE_PROGRESS: 512 1024 /DCIM/Camera/a.jpg" });
    await waitFor(() => expect(status()).toBe("Скачиваю: a.jpg (512 Б из 1.0 КБ)"));
    expect([bar.className, bar.getAttribute("aria-valuenow")]).toEqual(["progress-track", "25"]);
    expect(screen.getByText("новые файлы")).toBeTruthy();
    expect(screen.getByText("0/2")).toBeTruthy();
  });

  it.each([
    ["stopped by the user", { stopped: true, code: null, stderr: "Импорт остановлен пользователем." }, "Импорт остановлен", "Импорт остановлен пользователем.", false],
    ["stopped, as its error output says", { stderr: "Импорт остановлен пользователем." }, "Импорт остановлен", "Импорт остановлен.", true],
    ["failed", { code: 2, stderr: "usage: sorvena import\nsorvena: error: source folder does not exist" }, "Импорт остановился с ошибкой", "Программа импорта завершилась с ошибкой, не объяснив её.", true],
  ])("ends %s", async (_name, result, expectedStatus, logLine, stagingListed) => {
    await startFolderImport();
    const staging = calls("list_temp_staging").length;
    finish(result);
    expect(status()).toBe(expectedStatus);
    expect(log().at(-1)).toBe(logLine);
    expect(calls("list_temp_staging").length > staging).toBe(stagingListed);
    expect(button("Импортировать").disabled).toBe(false);
  });

  it("stops on request, and says so when the shell cannot stop", async () => {
    await startFolderImport({
      stop_import: () => {
        throw "Не удалось получить состояние импорта.";
      },
    });
    fireEvent.click(button("Остановить"));
    expect(calls("stop_import")).toHaveLength(1);
    expect(log()).toContain("Останавливаю импорт...");
    await waitFor(() => expect(status()).toBe("Не удалось остановить импорт"));
    expect(log().at(-1)).toBe("Не удалось получить состояние импорта.");
  });
});

describe("the folder fields", () => {
  it("take the source folder from its dialog", async () => {
    await setup({ "plugin:dialog|open_folder": () => "/media/флешка/DCIM" });
    fireEvent.click(screen.getByTitle("Выбрать папку источника"));
    await waitFor(() => expect((screen.getByLabelText("Папка источника") as HTMLInputElement).value).toBe("/media/флешка/DCIM"));
    expect(calls("plugin:dialog|open_folder")[0].args).toEqual({ title: "Выберите папку с файлами" });
  });

  it("shows the whole path where it fits, and opens the folder or says why not", async () => {
    const field = (await setup({
      "plugin:opener|open_path": () => {
        throw "Нет файлового менеджера.";
      },
    })) as HTMLInputElement;
    expect(field.value).toBe(ARCHIVE);
    fireEvent.focus(field);
    expect(field.value).toBe(ARCHIVE);
    fireEvent.blur(field);
    fireEvent.click((screen.getByTitle("Открыть папку архива") as HTMLButtonElement));
    await waitFor(() => expect(log().at(-1)).toBe("Не удалось открыть папку: Нет файлового менеджера."));
    fireEvent.change(field, { target: { value: "" } });
    expect((screen.getByTitle("Открыть папку архива") as HTMLButtonElement).disabled).toBe(true);
  });
});

describe("the history tab", () => {
  it("lists the sessions with their badges, sources and figures", async () => {
    await setup({ load_history: () => HISTORY });
    fireEvent.click(screen.getByRole("tab", { name: "История" }));
    const rows = within(await screen.findByRole("list", { name: "История импорта" })).getAllByRole("listitem");
    expect(rows.map((row) => row.textContent)).toEqual([
      "ГотовоDCIM19 декабря 2026, 10:3511импорт11новых8дублиОтменить импортКвитанция",
      "ОшибкаiPhone1 мая 2024, 13:450импорт0новых0дублиКвитанция",
      "queuedcamera-7импорт7новых2дублиКвитанция",
    ]);
    expect(calls("load_history").at(-1)?.args).toEqual({ archivePath: ARCHIVE });
  });

  it.each([
    ["a failed call", () => {
      throw "База импорта занята.";
    }, "База импорта занята."],
    ["an answer that is not JSON", () => "Traceback", "История импорта повреждена: ответ не читается как JSON."],
  ])("shows %s as its error", async (_name, load, text) => {
    await setup({ load_history: load });
    fireEvent.click(screen.getByRole("tab", { name: "История" }));
    expect(await screen.findByText("История не открылась")).toBeTruthy();
    expect(screen.getByText(text)).toBeTruthy();
  });

  it("loads again for a new archive folder while it is open, and keeps only the latest answer", async () => {
    const answers: Record<string, (text: string) => void> = {};
    const field = await setup({ load_history: (args) => new Promise((resolve) => (answers[String(args.archivePath)] = resolve)) });
    fireEvent.click(screen.getByRole("tab", { name: "История" }));
    fireEvent.change(field, { target: { value: "/media/диск/Архив" } });
    expect(calls("load_history").map((call) => call.args.archivePath).slice(-2)).toEqual([ARCHIVE, "/media/диск/Архив"]);
    await act(async () => answers["/media/диск/Архив"]("[]"));
    await act(async () => answers[ARCHIVE](HISTORY));
    expect(screen.getByText("История пока пустая")).toBeTruthy();
  });

  it("asks nothing without an archive folder", async () => {
    const field = await setup();
    fireEvent.change(field, { target: { value: "" } });
    const asked = calls("load_history").length;
    fireEvent.click(screen.getByRole("tab", { name: "История" }));
    expect(await screen.findByText("История пока пустая")).toBeTruthy();
    expect(calls("load_history").length).toBe(asked);
  });
});

describe("the staging tab", () => {
  const ITEM: TempStagingItem = {
    path: "/var/tmp/plimber/iphone-staging/ab/20241201-101500",
    source: "iPhone",
    files: 12,
    size: 3 * 1024 * 1024,
    modifiedMs: 0,
  };

  it("shows its loading moment, then the folders", async () => {
    let answer: (items: TempStagingItem[]) => void = () => {};
    await setup({ list_temp_staging: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.click(screen.getByRole("tab", { name: "Временные файлы" }));
    expect(screen.getByText("Проверяю временные файлы")).toBeTruthy();
    await act(async () => answer([ITEM]));
    const row = within(screen.getByRole("list", { name: "Временные файлы" })).getByRole("listitem");
    expect(row.textContent).toBe(`iPhone · 12 файлов${ITEM.path}3.0 МБразмервремя неизвестноизменена`);
  });

  it("lists again every 2.5 s while open during a run, and counts the active folder's files", async () => {
    vi.useFakeTimers({ toFake: ["setInterval", "clearInterval"] });
    await setup({ list_temp_staging: () => [ITEM] });
    fireEvent.click(screen.getByRole("radio", { name: /Android/ }));
    fireEvent.click(button("Импортировать"));
    fireEvent.click(screen.getByRole("tab", { name: "Временные файлы" }));
    await act(async () => {});
    const listed = calls("list_temp_staging").length;
    await act(async () => vi.advanceTimersByTime(2500 * 2));
    expect(calls("list_temp_staging").length).toBe(listed + 2);

    bridge.emit("import-log", { stream: "stdout", line: `Временная папка: ${ITEM.path.toUpperCase()}/` });
    await waitFor(() => expect(screen.getByText("12 (3.0 МБ)")).toBeTruthy());
    expect(screen.getByText("на диске")).toBeTruthy();
    finish({ success: true, code: 0 });
    const ended = calls("list_temp_staging").length;
    await act(async () => vi.advanceTimersByTime(10000));
    expect(calls("list_temp_staging").length).toBe(ended);
  });

  it("shows a failed listing as its error", async () => {
    await setup({
      list_temp_staging: () => {
        throw "Нет доступа к /var/tmp.";
      },
    });
    fireEvent.click(screen.getByRole("tab", { name: "Временные файлы" }));
    expect(await screen.findByText("Временные файлы не открылись")).toBeTruthy();
    expect(screen.getByText("Нет доступа к /var/tmp.")).toBeTruthy();
  });
});

describe("the source check", () => {
  it.each([
    ["Папка не найдена: /home/анна/Фто", "Папка источника не найдена"],
    ["Папка источника находится внутри архива: /home/анна/Pictures/Сорвена/2024", "Источник внутри архива"],
  ])("refuses %j before anything starts", async (refusal, expectedStatus) => {
    await setup({ check_source_folder: () => refusal });
    fireEvent.change(screen.getByLabelText("Папка источника"), { target: { value: " /home/анна/Фто " } });
    fireEvent.click(button("Импортировать"));
    await waitFor(() => expect(status()).toBe(expectedStatus));
    expect(calls("check_source_folder").map((call) => call.args)).toEqual([{ path: "/home/анна/Фто", archivePath: ARCHIVE }]);
    expect(calls("start_import")).toEqual([]);
    expect(within(screen.getByTestId("run-notice")).getByText(refusal)).toBeTruthy();
    expect(log().at(-1)).toBe(refusal);
  });

  it("refuses the archive itself without asking the shell", async () => {
    await setup();
    fireEvent.change(screen.getByLabelText("Папка источника"), { target: { value: `${ARCHIVE}/2024/` } });
    fireEvent.click(button("Импортировать"));
    expect(status()).toBe("Источник внутри архива");
    expect(calls("check_source_folder")).toEqual([]);
    expect(calls("start_import")).toEqual([]);
  });

  it("starts once however often Импортировать is pressed while the check is on its way", async () => {
    let answer: (value: null) => void = () => {};
    await setup({ check_source_folder: () => new Promise((resolve) => (answer = resolve)) });
    fireEvent.change(screen.getByLabelText("Папка источника"), { target: { value: "/home/анна/Фото" } });
    fireEvent.click(button("Импортировать"));
    fireEvent.click(button("Импортировать"));
    await act(async () => answer(null));
    expect(calls("check_source_folder")).toHaveLength(1);
    expect(calls("start_import")).toHaveLength(1);
  });
});

const SUMMARY = (counts: Record<string, number>) =>
  ["Сорвена summary", ...Object.entries(counts).map(([key, value]) => `  ${key}: ${value}`)];

describe("the end of a run", () => {
  const lines = (all: string[]) => all.forEach((line) => bridge.emit("import-log", { stream: "stdout", line }));

  it.each([
    [
      "with new files",
      SUMMARY({ total_seen: 21, media_found: 19, ignored: 2, new_files: 11, duplicates: 8, imported: 11 }),
      "Импорт завершён",
      "добавлено 11 · уже были в архиве 8 · пропущено 2 · ошибок 0",
    ],
    [
      "with everything already there",
      SUMMARY({ total_seen: 59, media_found: 59, ignored: 0, new_files: 0, duplicates: 59, imported: 0 }),
      "Новых файлов нет: все 59 уже в архиве",
      "добавлено 0 · уже были в архиве 59 · пропущено 0 · ошибок 0",
    ],
    ["of an empty folder", SUMMARY({ total_seen: 0, media_found: 0, new_files: 0, duplicates: 0, imported: 0 }), "В папке нет фото и видео", null],
  ])("%s is a summary card in place of the progress", async (_name, summary, title, figures) => {
    await startFolderImport();
    lines(summary);
    await waitFor(() => expect(log()).toContain("Итог импорта"));
    finish({ success: true, code: 0 });
    const card = screen.getByTestId("run-summary");
    expect(within(card).getByRole("heading").textContent).toBe(title);
    expect(card.querySelector(".summary-figures")?.textContent ?? null).toBe(figures);
    expect(within(card).getByTitle(ARCHIVE)).toBeTruthy();
    expect(screen.queryByRole("progressbar")).toBeNull();
    // The log reads in time order: the summary's lines come after the start.
    expect(log().indexOf("Запущен импорт: Папка")).toBeLessThan(log().indexOf("Итог импорта"));
    fireEvent.click(within(card).getByRole("button", { name: "Открыть" }));
    expect(calls("plugin:opener|open_path").at(-1)?.args).toEqual({ path: ARCHIVE });
  });

  it("puts a phone's advice in one card with «Попробовать снова», the details folded and logged once", async () => {
    await setup();
    fireEvent.click(screen.getByRole("radio", { name: /Android/ }));
    fireEvent.click(button("Импортировать"));
    const advice = "Android-телефон не найден. Подключите телефон кабелем, разблокируйте его и выберите в USB-уведомлении «Передача файлов».";
    // The run's output says it on the way, with its technical lines, before the run ends.
    for (const line of ["Ищу Android...", advice, "Технические детали: LIBMTP_Detect_Raw_Devices: no MTP device attached (5)", "Код: 1", advice]) {
      bridge.emit("import-log", { stream: "stdout", line });
    }
    await waitFor(() => expect(log()).toContain(advice));
    finish({ stdout: `Ищу Android...\n${advice}\n`, stderr: `${advice}\nКод: 1\nКоманда: PlimberMTPImport --list\n\n${advice}\nLIBMTP: no device` });
    const card = screen.getByTestId("run-notice");
    expect(card.querySelector(".notice-text")?.textContent).toBe(advice);
    expect(card.querySelector("details")?.open).toBe(false);
    expect(within(card).getByText("Подробности")).toBeTruthy();
    expect(card.querySelector("pre")?.textContent).toBe("Код: 1\nКоманда: PlimberMTPImport --list\nLIBMTP: no device");
    expect(log().filter((line) => line.includes("Android-телефон не найден"))).toEqual([advice]);
    expect(log().filter((line) => /LIBMTP|Код:|Команда:/.test(line))).toEqual([]);
    expect(within(card).getAllByRole("button")).toHaveLength(1);

    fireEvent.click(within(card).getByRole("button", { name: "Попробовать снова" }));
    expect(calls("start_import")).toHaveLength(2);
    expect(screen.queryByTestId("run-notice")).toBeNull();
  });

  it("logs two files of one name from two folders twice", async () => {
    await startFolderImport();
    lines(["Пропускаю дубликат: /home/анна/Фото/2019/IMG_1.jpg", "Пропускаю дубликат: /home/анна/Фото/2020/IMG_1.jpg"]);
    await waitFor(() => expect(log().filter((line) => line === "Уже есть в архиве: IMG_1.jpg")).toHaveLength(2));
  });

  it("shows an archive held by another run as the run's error", async () => {
    await startFolderImport();
    finish({ stderr: "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания." });
    expect(status()).toBe("Архив занят");
    expect(screen.getByTestId("run-notice").querySelector(".notice-text")?.textContent).toBe(
      "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.",
    );
  });
});

describe("the figures and the choices", () => {
  const labels = () => Array.from(document.querySelectorAll(".tile-label"), (node) => node.textContent);
  const details = () => Array.from(document.querySelectorAll(".tile-detail"), (node) => node.textContent);

  it("show a folder import no download figures, and no caption as a bare dash", async () => {
    await startFolderImport();
    expect(labels()).toEqual(["Файлы", "Объём", "Скорость"]);
    bridge.emit("import-log", { stream: "stdout", line: "Прогресс: 1/4 файлов, 25.0%, 201.8 КБ из 807.2 КБ, скорость 1.0 МБ/с, осталось 2 сек." });
    await waitFor(() => expect(screen.getByText("201.8 КБ")).toBeTruthy());
    expect(screen.getByText("из 807.2 КБ")).toBeTruthy();
    fireEvent.click(screen.getByRole("radio", { name: /iPhone/ }));
    expect(labels()).toEqual(["Скачано", "Временная папка", "Файлы", "Скорость"]);
    expect(details().filter((text) => text === "-" || text === "")).toEqual([]);
  });

  it("start with HEIC conversion off and keep the media, conversion and move choices after a restart", async () => {
    await setup();
    const heic = () => screen.getByLabelText(/Конвертировать HEIC в JPG/) as HTMLInputElement;
    const move = () => screen.getByLabelText(/Перемещать, а не копировать/) as HTMLInputElement;
    expect(heic().checked).toBe(false);
    fireEvent.click(heic());
    fireEvent.click(move());
    fireEvent.click(screen.getByRole("radio", { name: "Фото" }));
    cleanup();
    render(<App />);
    await screen.findByTitle(ARCHIVE);
    expect([heic().checked, move().checked, screen.getByRole("radio", { name: "Фото" }).getAttribute("aria-checked")]).toEqual([
      true,
      true,
      "true",
    ]);
  });

  it("move between the sources with the arrow keys, as a radio group", async () => {
    await setup();
    const group = screen.getByRole("radiogroup", { name: "Источник" });
    const radios = within(group).getAllByRole("radio");
    expect(radios.map((radio) => radio.tabIndex)).toEqual([0, -1, -1]);
    fireEvent.keyDown(radios[0], { key: "ArrowRight" });
    expect(radios.map((radio) => radio.getAttribute("aria-checked"))).toEqual(["false", "true", "false"]);
    expect(document.activeElement).toBe(radios[1]);
    fireEvent.keyDown(radios[1], { key: "ArrowLeft" });
    fireEvent.keyDown(radios[0], { key: "ArrowLeft" });
    expect(document.activeElement).toBe(radios[2]);
    expect(radios.map((radio) => radio.tabIndex)).toEqual([-1, -1, 0]);
  });
});
