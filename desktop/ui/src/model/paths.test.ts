import { describe, expect, it } from "vitest";

import { lastPathPart, sameFolder, shortenPath } from "./paths";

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
    ["", ""],
    ["   ", ""],
    [" /home/анна ", "/home/анна"],
    ["/home/анна/Pictures/Сорвена", "/.../Сорвена"],
    ["D:\\Семья\\Фото\\Архив", "D:\\...\\Архив"],
    ["C:\\Архив", "C:\\Архив"],
    ["//server/share/Архив/", "/.../Архив"],
  ])("%j is shown as %j", (path, shown) => {
    expect(shortenPath(path)).toBe(shown);
  });
});
