import { describe, expect, it } from "vitest";

import type { ArchiveMediaItem } from "../bridge";
import { clampZoom, dateLabel, dayHeading, groupByDay, emptyFilterText, isDirectView, monthOrder, periodOrder, tileCaption } from "./period";

function item(overrides: Partial<ArchiveMediaItem>): ArchiveMediaItem {
  return {
    path: "/a/x.jpg",
    thumbnailPath: null,
    name: "x.jpg",
    kind: "photo",
    year: "",
    month: "",
    day: "",
    size: 1,
    modifiedMs: 0,
    ...overrides,
  };
}

describe("period order", () => {
  it("runs years from the newest", () => {
    expect(periodOrder(["2019", "2024", "", "2021", "2024"])).toEqual(["2024", "2021", "2019"]);
  });

  it.each([
    [
      ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"],
      ["Декабрь", "Ноябрь", "Октябрь", "Сентябрь", "Август", "Июль", "Июнь", "Май", "Апрель", "Март", "Февраль", "Январь"],
    ],
    [["Май", "", "Сентябрь", "Май", "Февраль"], ["Сентябрь", "Май", "Февраль"]],
    [["Разное", "Март", "Без даты", "Октябрь"], ["Октябрь", "Март", "Без даты", "Разное"]],
    [[], []],
  ])("runs months %j newest first in calendar order", (months, ordered) => {
    expect(monthOrder(months)).toEqual(ordered);
  });
});

describe("item labels", () => {
  it.each([
    [item({ name: "a.JPG" }), true],
    [item({ name: "a.webp" }), true],
    [item({ name: "a.bmp" }), true],
    [item({ name: "a.HEIC" }), false],
    [item({ name: "a.tif" }), false],
    [item({ name: "a.mov", kind: "video" }), false],
  ])("direct view of %#", (entry, direct) => expect(isDirectView(entry)).toBe(direct));

  it("captions videos as such and photos by their most precise period", () => {
    expect(tileCaption(item({ kind: "video", day: "2024-05-17" }))).toBe("Видео");
    expect(tileCaption(item({ year: "2024", month: "Май", day: "2024-05-17" }))).toBe("2024-05-17");
    expect(tileCaption(item({ year: "2024", month: "IMG.jpg" }))).toBe("IMG.jpg");
    expect(tileCaption(item({}))).toBe("Фото");
  });

  it("heads each run of a day with its date in words", () => {
    const groups = groupByDay([
      item({ path: "1", day: "2024-05-17" }),
      item({ path: "2", day: "2024-05-17" }),
      item({ path: "3", day: "2024-05-02" }),
      item({ path: "4", year: "2024", month: "Разное" }),
    ]);
    expect(groups.map((group) => [group.heading, group.items.length])).toEqual([
      ["17 мая 2024", 2],
      ["2 мая 2024", 1],
      ["Разное", 1],
    ]);
    expect(dayHeading(item({}))).toBe("Без даты");
  });

  it("keeps the zoom between 100 % and 300 % in quarter steps", () => {
    expect(clampZoom(0.75)).toBe(1);
    expect(clampZoom(3.25)).toBe(3);
    expect(clampZoom(1.5)).toBe(1.5);
  });
});

describe("an empty filter", () => {
  it.each([
    ["2024", "Май", "video", "В мае 2024 видео нет"],
    ["2024", "Март", "photo", "В марте 2024 фото нет"],
    ["2023", "all", "video", "В 2023 году видео нет"],
    ["2023", "Разное", "all", "В папке «Разное» 2023 файлов нет"],
  ] as const)("%s, %s, %s says %j", (year, month, kind, text) => {
    expect(emptyFilterText(year, month, kind)).toBe(text);
  });
});

describe("the open item's day", () => {
  it.each([
    [item({ year: "2024", month: "Июль", day: "2024-07-20" }), "20 июля 2024"],
    [item({ year: "2024", month: "Разное", day: "" }), "Разное"],
    [item({}), "Дата не распознана"],
  ])("%# reads %j", (entry, text) => expect(dateLabel(entry)).toBe(text));
});
