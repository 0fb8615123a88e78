// What the window tests do on the page again and again: skip the first-run tour (or open a
// session with it seen), wait for the
// import screen's status, ask for a plain folder import, make a folder of many distinct photos,
// and resize the window for screenshots at every size. The WebDriver client itself is
// webdriver.mjs.
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { button, saveScreenshot, Session } from "./webdriver.mjs";

// The window sizes every screen is looked at in: the smallest, the normal and a full-HD screen.
export const SCREEN_SIZES = [
  [980, 640],
  [1240, 740],
  [1920, 1080],
];

// Sets the page's size and waits until the page has it. `openedAt`: when the window opened (its
// own size normalisation, just after, would undo an earlier resize).
export async function resizeWindow(session, width, height, openedAt = 0) {
  await sleep(Math.max(0, openedAt + 600 - Date.now()));
  await session.setWindowRect({ width, height });
  await session.waitFor(`return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];`, { what: `the page at ${width}x${height}` }, width, height);
}

// Screenshots of what the window shows now at every size, as <name>-<theme>-<w>x<h>.png; the
// window ends at the normal size.
export async function screenshotAtEverySize(session, dir, name, theme, openedAt = 0) {
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height, openedAt);
    await saveScreenshot(session, dir, `${name}-${theme}-${width}x${height}`);
  }
  await resizeWindow(session, 1240, 740, openedAt);
}

// Skips the first-run tour of a window opened on a fresh HOME; the tour is another test's
// business.
export async function skipTour(session) {
  await session.waitFor(`return !!document.querySelector('[role="dialog"]');`, { what: "the tour" });
  await session.click(button("Пропустить"));
}

// Waits until the import screen's status reads `text`.
export function waitForImportStatus(session, text, timeoutMs = 60000) {
  return session.waitFor(
    `return document.querySelector('[data-testid="import-status"]').textContent === arguments[0];`,
    { timeoutMs, what: `the status "${text}"` },
    text,
  );
}

// The start_import request of a folder import with every option off, as the bridge takes it.
export function folderImportRequest(sourcePath, archivePath) {
  return {
    sourceMode: "folder",
    sourcePath,
    archivePath,
    mediaFilter: "all",
    moveFiles: false,
    convertHeicToJpeg: false,
    fullDeviceCheck: false,
  };
}

// A folder of `count` distinct copies of one photo (bytes after the JPEG's end change the
// content, not the picture or its date): enough that an import is still at work while a test
// looks at it.
export function distinctPhotos(folder, photoPath, count) {
  fs.mkdirSync(folder, { recursive: true });
  const photo = fs.readFileSync(photoPath);
  const tag = path.basename(folder);
  for (let i = 0; i < count; i++) {
    fs.writeFileSync(path.join(folder, `IMG_${String(i).padStart(4, "0")}.jpg`), Buffer.concat([photo, Buffer.from(`${tag} ${i}`)]));
  }
  return folder;
}

// A new session of the program with the tour marked as seen, for tests about something else.
export async function openSessionWithoutTour(driver, binary) {
  const session = await Session.open(driver, binary);
  await session.waitFor(`return !!window.__SORVENA__ && document.readyState === "complete";`, { what: "the page and its bridge" });
  await session.execute(`localStorage.setItem("nolika:onboarding:v1", "done"); location.reload();`);
  await sleep(300);
  await session.waitFor(`return !!window.__SORVENA__ && document.readyState === "complete" && !document.querySelector(".tour-layer");`, {
    what: "the page without the tour",
  });
  return session;
}
