import { describe, expect, it } from "vitest";

import { lastPathPart, middleEllipsis, sameFolder } from "./paths";

describe("paths", () => {
  it.each([
    ["/DCIM/100APPLE/IMG_0001 копия.HEIC", "IMG_0001 копия.HEIC"],
    ["C:\\Users\\anna\\Фото\\", "Фото"],
    ["IMG_1.jpg", "IMG_1.jpg"],
    ["///", "файл"],
    ["", "файл"],
  ])("the last part of %j is %j", (path, part) => {
    expect(lastPathPart(path)).toBe(part);
  });

  it.each([
    ["/var/tmp/plimber/iphone-staging/ab/20241201", " /VAR/tmp/plimber/iphone-staging/AB/20241201/ ", true],
    ["C:\\Temp\\sorvena\\x", "c:/temp/sorvena/x//", true],
    ["/var/tmp/a", "/var/tmp/ab", false],
  ])("%j and %j are the same folder: %s", (a, b, same) => {
    expect(sameFolder(a, b)).toBe(same);
  });

  it.each([
    ["/home/анна/Pictures/Сорвена", 40, "/home/анна/Pictures/Сорвена"],
    ["/home/анна/Pictures/Сорвена", 27, "/home/анна/Pictures/Сорвена"],
    ["/home/анна/Pictures/Сорвена", 26, "/home/анна/P…tures/Сорвена"],
    ["/home/анна/Pictures/Сорвена", 16, "/home/а…/Сорвена"],
    ["/home/анна/Pictures/Сорвена", 9, "…/Сорвена"],
    ["/home/анна/Pictures/Сорвена", 5, "…вена"],
    ["/home/анна/Pictures/Сорвена/", 16, "/home/…/Сорвена/"],
    ["D:\\Семья\\Фото\\Архив", 12, "D:\\Се…\\Архив"],
    ["/media/анна/Диск/Очень длинное имя архива", 20, "… длинное имя архива"],
    ["/home/анна/Pictures/Сорвена", 1, "…"],
  ])("%j in %i characters is %j", (path, room, shown) => {
    const text = middleEllipsis(path, room);
    expect(text).toBe(shown);
    expect(Array.from(text).length).toBeLessThanOrEqual(Math.max(room, 1));
  });
});
