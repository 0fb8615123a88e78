import { describe, expect, it } from "vitest";

import type { ArchiveMediaItem } from "../bridge";
import { clampZoom, dayHeading, groupByDay, isDirectView, periodOrder, tileCaption } from "./period";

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
  it("runs years from the newest and compares month names as Russian words, reversed", () => {
    expect(periodOrder(["2019", "2024", "", "2021", "2024"])).toEqual(["2024", "2021", "2019"]);
    const months = ["Январь", "Февраль", "Март", "Апрель", "Май", "Июнь", "Июль", "Август", "Сентябрь", "Октябрь", "Ноябрь", "Декабрь"];
    expect(periodOrder(months)).toEqual([
      "Январь", "Февраль", "Сентябрь", "Октябрь", "Ноябрь", "Март", "Май", "Июнь", "Июль", "Декабрь", "Апрель", "Август",
    ]);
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
