import { describe, expect, it } from "vitest";

import { countOf, DAYS, FILES, HOURS, pluralForm } from "./plural";

describe("Russian plurals", () => {
  it.each([
    [0, "0 файлов"],
    [1, "1 файл"],
    [2, "2 файла"],
    [4, "4 файла"],
    [5, "5 файлов"],
    [11, "11 файлов"],
    [12, "12 файлов"],
    [14, "14 файлов"],
    [21, "21 файл"],
    [22, "22 файла"],
    [25, "25 файлов"],
    [101, "101 файл"],
    [111, "111 файлов"],
    [112, "112 файлов"],
    [1001, "1001 файл"],
  ])("%i → %s", (count, text) => {
    expect(countOf(count, FILES)).toBe(text);
  });

  it.each([
    [1, "час", HOURS],
    [3, "часа", HOURS],
    [13, "часов", HOURS],
    [31, "день", DAYS],
    [-2, "дня", DAYS],
  ])("%i takes the form %s", (count, word, forms) => {
    expect(pluralForm(count, forms)).toBe(word);
  });
});
