import { useLayoutEffect, useState, type RefObject } from "react";

import { middleEllipsis } from "../model/paths";

let canvas: HTMLCanvasElement | null = null;

// The width of a text in an element's font, or null where the page cannot measure (tests).
function textWidth(text: string, font: string): number | null {
  // jsdom has no canvas, and says so on every call.
  if (navigator.userAgent.includes("jsdom")) return null;
  try {
    canvas ??= document.createElement("canvas");
    const context = canvas.getContext("2d");
    if (!context) return null;
    context.font = font;
    return context.measureText(text).width;
  } catch {
    return null;
  }
}

// The longest middle-ellipsised form of a path that fits in the element's content box, found by
// halving; measured again when the element changes size.
export function fitPath(element: HTMLElement, path: string): string {
  const style = getComputedStyle(element);
  const room =
    element.clientWidth - parseFloat(style.paddingLeft || "0") - parseFloat(style.paddingRight || "0") - 4;
  // Built from its parts: the computed shorthand may hold values a canvas refuses, and a refused
  // font leaves the canvas measuring in its own 10px default.
  const font = `${style.fontStyle} ${style.fontWeight} ${style.fontSize} ${style.fontFamily}`;
  const full = textWidth(path, font);
  if (full === null || room <= 0 || full <= room) return path;
  let low = 1;
  let high = Array.from(path).length;
  while (low < high) {
    const middle = Math.ceil((low + high) / 2);
    const width = textWidth(middleEllipsis(path, middle), font) ?? 0;
    if (width <= room) low = middle;
    else high = middle - 1;
  }
  return middleEllipsis(path, low);
}

// A path shown in an element as much as fits, with "…" in the middle.
export function useFittedPath(ref: RefObject<HTMLElement | null>, path: string): string {
  const [shown, setShown] = useState(path);
  useLayoutEffect(() => {
    const element = ref.current;
    if (!element) return;
    const measure = () => setShown(fitPath(element, path));
    measure();
    // Measured again a frame after the window's size changed: WebKitGTK's ResizeObserver does not
    // tell of an input made narrower by a window resize, and during the resize event itself the
    // element still has its old width.
    let frame = 0;
    const later = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(measure);
    };
    window.addEventListener("resize", later);
    const observer = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(later);
    observer?.observe(element);
    return () => {
      cancelAnimationFrame(frame);
      window.removeEventListener("resize", later);
      observer?.disconnect();
    };
  }, [ref, path]);
  return shown;
}
