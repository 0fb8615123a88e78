import { describe, expect, it } from "vitest";

import { formatDuration, formatSize } from "./format";

describe("formatSize", () => {
  it.each([
    [0, "0 Б"],
    [-5, "0 Б"],
    [Number.NaN, "0 Б"],
    [Number.POSITIVE_INFINITY, "0 Б"],
    [1, "1 Б"],
    [1023, "1023 Б"],
    [1024, "1.0 КБ"],
    [1536, "1.5 КБ"],
    [1075, "1.0 КБ"], // 1.0498
    [1076, "1.1 КБ"], // 1.0508
    [10 * 1024 - 1, "10.0 КБ"],
    [15360, "15 КБ"],
    [15 * 1024 + 512, "16 КБ"], // 15.5, halves up
    [3 * 1024 ** 2, "3.0 МБ"],
    [1.25 * 1024 ** 3, "1.3 ГБ"], // halves up
    [5 * 1024 ** 4, "5.0 ТБ"],
    [2048 * 1024 ** 4, "2048 ТБ"], // no unit beyond ТБ
  ])("%s bytes read %s", (bytes, label) => {
    expect(formatSize(bytes)).toBe(label);
  });
});

describe("formatDuration", () => {
  it.each([
    [0, "-"],
    [-3, "-"],
    [Number.NaN, "-"],
    [0.4, "0 с"],
    [0.5, "1 с"],
    [42, "42 с"],
    [59.5, "1 мин 0 с"],
    [200, "3 мин 20 с"],
    [3600, "1 ч 0 мин"],
    [3900.4, "1 ч 5 мин"],
    [90061, "25 ч 1 мин"],
  ])("%s seconds read %s", (seconds, label) => {
    expect(formatDuration(seconds)).toBe(label);
  });
});
