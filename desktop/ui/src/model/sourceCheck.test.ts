import { describe, expect, it } from "vitest";

import { failureNotice, readableText } from "./runFailure";
import { isWithin, sourceRefusal, startProblem } from "./sourceCheck";

const ARCHIVE = "/home/анна/Pictures/Сорвена";

describe("the checks before a start", () => {
  it.each([
    [true, "/home/анна/Фото", "", { status: "Выберите папку архива", text: "Архив не выбран." }],
    [false, "", "  ", { status: "Выберите папку архива", text: "Архив не выбран." }],
    [true, "  ", ARCHIVE, { status: "Выберите папку с файлами", text: "Источник не выбран." }],
    [
      true,
      ARCHIVE,
      ARCHIVE,
      { status: "Источник внутри архива", text: `Папка источника находится внутри архива: ${ARCHIVE}. Выберите папку вне архива.` },
    ],
    [true, `${ARCHIVE}/2024/Май/`, `${ARCHIVE}/`, { status: "Источник внутри архива" }],
    [true, "/home/анна/Pictures/Сорвена старое", ARCHIVE, null],
    [true, "/home/анна", ARCHIVE, null],
    [false, "", ARCHIVE, null],
  ])("folder %s, source %j, archive %j", (folder, source, archive, problem) => {
    const found = startProblem(folder, source, archive);
    if (problem === null) expect(found).toBeNull();
    else expect(found).toMatchObject(problem);
  });

  it.each([
    ["C:\\Фото\\Архив\\2024", "c:/Фото/Архив", false],
    ["C:\\Фото\\Архив\\2024", "C:/Фото/Архив", true],
    ["/a", "", false],
  ])("%j within %j: %s", (path, folder, within) => expect(isWithin(path, folder)).toBe(within));

  it.each([
    ["Папка не найдена: /home/анна/Фто", "Папка источника не найдена"],
    ["Это не папка: /home/анна/a.jpg", "Источник — не папка"],
    ["Нет доступа к папке: /root", "Нет доступа к папке источника"],
    [`Папка источника находится внутри архива: ${ARCHIVE}/2024`, "Источник внутри архива"],
    ["Путь содержит недопустимый символ.", "Папку источника нельзя импортировать"],
  ])("the shell's %j gives the status %j", (answer, status) => {
    expect(sourceRefusal(answer)).toEqual({ status, text: answer });
  });
});

describe("a failure as the user reads it", () => {
  const USAGE = "usage: sorvena import [-h] [options]\nsorvena: error: source folder does not exist";
  it.each([
    [
      "usage text",
      { stdout: "", stderr: USAGE },
      { text: "Программа импорта завершилась с ошибкой, не объяснив её.", detail: USAGE },
    ],
    [
      "the archive held by another writer",
      { stdout: "", stderr: "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.\n" },
      { text: "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.", detail: "" },
    ],
    [
      "a phone's advice said three times with its command line",
      {
        stdout: "Ищу Android...\nAndroid-телефон не найден. Подключите телефон кабелем.\n",
        stderr:
          "Android-телефон не найден. Подключите телефон кабелем.\nКод: 1\nКоманда: PlimberMTPImport --list\n\nAndroid-телефон не найден. Подключите телефон кабелем.\nLIBMTP: no devices",
      },
      { text: "Android-телефон не найден. Подключите телефон кабелем.", detail: "Код: 1\nКоманда: PlimberMTPImport --list\nLIBMTP: no devices" },
    ],
    [
      "a message only in the standard output, after the helper's progress",
      { stdout: "Ищу iPhone...\nSCANNING: /DCIM\niPhone не найден. Подключите iPhone кабелем.", stderr: "" },
      { text: "iPhone не найден. Подключите iPhone кабелем.", detail: "" },
    ],
  ])("%s", (_name, result, notice) => {
    expect(failureNotice(result)).toEqual(notice);
  });

  it.each([
    ["Failed to find default application for content type 'inode/directory'", "Не удалось открыть папку."],
    ["Нет файлового менеджера.", "Нет файлового менеджера."],
  ])("%j reads %j", (raw, text) => {
    expect(readableText(raw, "Не удалось открыть папку.").text).toBe(text);
  });
});

describe("the advice of a phone failure", () => {
  it("is preferred to the bare summary before it, on either stream", () => {
    const advice = "Android-телефон не найден. Подключите телефон кабелем, разблокируйте его и выберите в USB-уведомлении «Передача файлов».";
    const summary = "Не удалось скачать файлы с Android через MTP.";
    for (const [stdout, stderr] of [
      ["", `${summary}\nКод: 1\n${advice}\nТехнические детали: LIBMTP_Detect_Raw_Devices: no MTP device attached (5)\n${summary}`],
      [`Ищу Android...\n${summary}\n${advice}`, `${summary}\nКод: 1`],
    ]) {
      expect(failureNotice({ stdout, stderr }).text).toBe(advice);
    }
  });
});
