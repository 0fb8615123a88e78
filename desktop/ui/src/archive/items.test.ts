import { describe, expect, it } from "vitest";

import type { ArchiveMediaItem } from "../bridge";
import { embeddedClipStart, itemBadge } from "./items";

const base: ArchiveMediaItem = {
  path: "/a/IMG_1.HEIC",
  thumbnailPath: null,
  name: "IMG_1.HEIC",
  kind: "photo",
  year: "2023",
  month: "Декабрь",
  day: "2023-12-31",
  size: 1000,
  modifiedMs: 0,
};

describe("itemBadge", () => {
  it.each([
    ["a Live Photo", { motionPath: "/a/IMG_1.MOV" }, "LIVE"],
    ["raw + JPEG", { name: "DSC_1.JPG", rawPath: "/a/DSC_1.NEF" }, "RAW"],
    ["a Pixel motion photo", { name: "PXL_20240308_100000000.MP.jpg" }, "LIVE"],
    ["an older Google motion photo", { name: "MVIMG_20190101_101010.jpg" }, "LIVE"],
    ["a Samsung motion photo, known by its XMP", { name: "20240101_120000.jpg", motionPhoto: true }, "LIVE"],
    ["a JPEG whose XMP holds no clip", { name: "20240101_120000.jpg", motionPhoto: false }, null],
    ["a photo alone, from an older shell", { motionPath: undefined, rawPath: undefined }, null],
    ["a video named like a motion photo", { kind: "video", name: "X.MP.jpg" }, null],
  ])("%s", (_what, change, badge) => {
    expect(itemBadge({ ...base, ...change } as ArchiveMediaItem)).toBe(badge);
  });
});

describe("embeddedClipStart", () => {
  it.each([
    ["MicroVideo attributes", '<rdf:Description GCamera:MicroVideo="1" GCamera:MicroVideoOffset="1959"/>', 5395, 3436],
    [
      "MicroVideo elements",
      "<GCamera:MicroVideo>1</GCamera:MicroVideo><GCamera:MicroVideoOffset>400</GCamera:MicroVideoOffset>",
      1000,
      600,
    ],
    [
      "a MotionPhoto container's video item",
      '<x GCamera:MotionPhoto="1"><Container:Item Item:Mime="image/jpeg" Item:Semantic="Primary" Item:Length="0"/>' +
        '<Container:Item Item:Mime="video/mp4" Item:Semantic="MotionPhoto" Item:Length="250"/></x>',
      1000,
      750,
    ],
    ["no motion flag", '<x GCamera:MicroVideoOffset="100"/>', 1000, null],
    ["an offset beyond the file", '<x GCamera:MicroVideo="1" GCamera:MicroVideoOffset="1000"/>', 1000, null],
    ["a plain photo", "<x:xmpmeta></x:xmpmeta>", 1000, null],
  ])("%s", (_what, head, size, start) => {
    expect(embeddedClipStart(head, size)).toBe(start);
  });
});
