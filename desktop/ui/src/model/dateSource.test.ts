import { describe, expect, it } from "vitest";

import { dateSourceLabel, parseFileInfo } from "./dateSource";

const RECORD = {
  archive_path: "/a/2019/Май/2019-05-12/IMG-20190512-WA0003.jpg",
  capture_time: "2019-05-12 00:00:00",
  size: 10,
  session_id: 1,
  source_path: "/home/анна/WhatsApp/IMG-20190512-WA0003.jpg",
  imported_at: "2026-12-19 10:35:00",
};

describe("where a date came from", () => {
  it.each([
    ["exif_datetime_original", "Дата съёмки из EXIF"],
    ["exif_create_date", "Дата съёмки из EXIF"],
    ["xmp_datetime_original", "Дата съёмки из XMP"],
    ["xmp_create_date", "Дата съёмки из XMP"],
    ["photoshop_date_created", "Дата съёмки из XMP"],
    ["quicktime_creationdate", "Дата съёмки из видео"],
    ["quicktime_mvhd", "Дата записи видео"],
    ["xmp_sidecar", "Дата из файла XMP"],
    ["takeout_json", "Дата из Google Takeout"],
    ["file_name", "Дата из имени файла"],
    ["filesystem_mtime", "Дата изменения файла: может быть неточной"],
    ["something_new", "Дата съёмки из метаданных"],
    ["toString", "Дата съёмки из метаданных"],
  ])("%s reads %j", (source, label) => {
    expect(dateSourceLabel(parseFileInfo(JSON.stringify({ ...RECORD, date_source: source })))).toBe(label);
  });

  it("says the folder dates a file the journal does not know", () => {
    expect(dateSourceLabel(parseFileInfo("null\n"))).toBe("Дата по папке архива");
  });

  it.each(["", "[]", "{}", "Traceback"])("refuses %j", (text) => {
    expect(() => parseFileInfo(text)).toThrow();
  });
});
