// What the window tests do on the page again and again: skip the first-run tour, wait for the
// import screen's status, ask for a plain folder import, and make a folder of many distinct
// photos. The WebDriver client itself is webdriver.mjs.
import fs from "node:fs";
import path from "node:path";

import { button } from "./webdriver.mjs";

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
