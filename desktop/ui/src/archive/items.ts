// What the archive screen makes of an item's companions: the badge of its tile, and where the clip
// of an Android motion photo starts inside its JPEG.
import type { ArchiveMediaItem } from "../bridge";

export type ItemBadge = "LIVE" | "RAW";

// A motion photo by its camera's name for it: Pixel's "PXL_….MP.jpg", older Google "MVIMG_….jpg".
export function isMotionPhotoName(name: string): boolean {
  return /\.MP\.jpe?g$/i.test(name) || /^MVIMG_.*\.jpe?g$/i.test(name);
}

export function itemBadge(item: ArchiveMediaItem): ItemBadge | null {
  if (item.motionPath) return "LIVE";
  if (item.rawPath) return "RAW";
  if (item.kind === "photo" && (item.motionPhoto || isMotionPhotoName(item.name))) return "LIVE";
  return null;
}

// How much of a JPEG's start is read for its XMP: the packet sits in the first segments.
export const MOTION_PHOTO_HEAD_BYTES = 256 * 1024;

function numberAfter(text: string, name: string): number | null {
  const match = new RegExp(`${name}(?:="|>)(\\d+)`).exec(text);
  return match ? Number(match[1]) : null;
}

// The byte where the embedded clip starts, from the XMP in the head of a JPEG of `fileSize`
// bytes: GCamera:MicroVideoOffset, or the length of the Container item whose semantic is
// "MotionPhoto" (both count from the end of the file). Nothing when the photo has no clip.
export function embeddedClipStart(head: string, fileSize: number): number | null {
  let length: number | null = null;
  if (/MicroVideo(?:="|>)1/.test(head)) length = numberAfter(head, "MicroVideoOffset");
  if (length === null && /MotionPhoto(?:="|>)1/.test(head)) {
    for (const element of head.match(/<Container:Item\b[^>]*>/g) ?? []) {
      if (!/Semantic="MotionPhoto"/.test(element)) continue;
      length = numberAfter(element, "Item:Length");
      break;
    }
  }
  if (length === null || length <= 0 || length >= fileSize) return null;
  return fileSize - length;
}
