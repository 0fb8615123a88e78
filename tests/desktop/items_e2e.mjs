// End-to-end test of items in the real window (Xvfb + WebKitWebDriver): a Live Photo with its clip
// and edit file, an Android motion photo and a raw + JPEG pair imported through the window. The
// Live Photo is one tile with «LIVE», and «▶ Live» plays its clip (the video's time advances) and
// then shows the photo again; the motion photos' embedded clips play too (a Samsung one known by
// its XMP alone carries «LIVE» as well); the raw pair's tile says
// «RAW» and the inspector lists both files. Screenshots in the light and the dark theme.
// Environment: SORVENA_DESKTOP, NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT (where screenshots are kept).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  desktopEnvironment,
  saveScreenshot,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
  windowSetUp,
  windowStep,
  windowTearDown,
} from "./webdriver.mjs";
import { folderImportRequest, openSessionWithoutTour, resizeWindow, screenshotAtEverySize } from "./page_steps.mjs";

const { binary, fixtures, outDir, root, home, archive, source } = testFolders("sorvena-items-e2e-", "iPhone и Pixel");
const MOTION = "PXL_20240308_100000000.MP.jpg";
// Samsung's motion photo: nothing in its name, GCamera:MotionPhoto in its XMP.
const SAMSUNG = "20240101_120000.jpg";

let xvfb;
const drivers = [];
let session;

async function openWindow(extra) {
  const driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp"), extra }));
  drivers.push(driver);
  return openSessionWithoutTour(driver, binary);
}

windowSetUp(180000, async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  const copy = (from, name) => fs.copyFileSync(path.join(fixtures, from), path.join(source, name));
  copy("media/items/live.heic", "IMG_0101.HEIC");
  copy("media/items/live.mov", "IMG_0101.MOV");
  copy("media/items/live.aae", "IMG_0101.AAE");
  copy(`media/items/${MOTION}`, MOTION);
  copy(`media/items/${SAMSUNG}`, SAMSUNG);
  copy("media/items/pair.jpg", "DSC_0042.JPG");
  copy("media/formats/camera.nef", "DSC_0042.NEF");
  xvfb = await startXvfb();
  session = await openWindow();
});

windowTearDown(60000, async () => {
  for (const driver of drivers.slice(0, -1)) driver.stop();
  await tearDown({ session, driver: drivers.at(-1), xvfb, home, root });
});

const screenshot = (name) => saveScreenshot(session, outDir, name, 400);

function clickText(selector, text) {
  return session.execute(
    `const node = Array.from(document.querySelectorAll(arguments[0])).find((n) => n.textContent.trim() === arguments[1] || n.getAttribute("aria-label") === arguments[1]);
     if (!node) return false;
     node.click();
     return true;`,
    selector,
    text,
  );
}

// The sidebar's archive entry, wide (its title) or compact (its label).
async function openArchiveSection() {
  const opened = await session.execute(
    `const entry = Array.from(document.querySelectorAll(".nav-item")).find((node) =>
       node.getAttribute("aria-label") === "Архив" || node.querySelector(".nav-title")?.textContent === "Архив");
     if (!entry) return false;
     entry.click();
     return true;`,
  );
  assert.ok(opened, "the archive entry of the sidebar");
}

async function showYear(year) {
  await session.waitFor(
    `return [...document.querySelectorAll('[aria-label="Годы архива"] button')].some((b) => b.textContent.trim() === arguments[0]);`,
    { timeoutMs: 60000, what: `the ${year} chip` },
    year,
  );
  assert.ok(await clickText('[aria-label="Годы архива"] button', year), `the ${year} chip`);
  await session.waitFor(`return document.querySelector("h1")?.textContent.startsWith(arguments[0]) && document.querySelectorAll(".media-tile").length > 0;`, {
    timeoutMs: 60000,
    what: `the tiles of ${year}`,
  }, year);
}

// The tiles shown: [name, badge] pairs.
const tiles = () =>
  session.execute(
    `return Array.from(document.querySelectorAll(".media-tile")).map((tile) => [tile.getAttribute("aria-label"), tile.querySelector('[data-testid="tile-badge"]')?.textContent ?? null]);`,
  );

// Opens a tile, presses «▶ Live» (or the space bar) and waits until the clip's time advances,
// then until the photo is back.
async function playLive(name, { withSpace = false, shot = null } = {}) {
  assert.ok(await clickText(".media-tile", name), `the tile ${name}`);
  await session.waitFor(`return [...document.querySelectorAll(".live-button")].some((b) => !b.disabled);`, {
    timeoutMs: 30000,
    what: `«▶ Live» for ${name}`,
  });
  if (withSpace) await session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: " " }));`);
  else assert.ok(await clickText(".live-button", "▶ Live"));
  const time = await session.waitFor(
    `const video = document.querySelector('[data-testid="live-video"]'); return video && video.currentTime > 0.2 && video.currentTime;`,
    { timeoutMs: 30000, what: `the clip of ${name} playing` },
  );
  if (shot) await saveScreenshot(session, outDir, shot, 50);
  await session.waitFor(
    `const img = document.querySelector(".viewer-stage img");
     return !document.querySelector('[data-testid="live-video"]') && img && img.complete && img.naturalWidth > 0;`,
    { timeoutMs: 30000, what: `the photo of ${name} back after its clip` },
  );
  return time;
}

async function closeViewer() {
  await session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`);
  await session.waitFor(`return document.querySelector(".viewer") === null;`, { what: "the viewer closed" });
}

windowStep("the import keeps every item together on its photo's day", 120000, async () => {
  await session.execute(
    `window.__finished = null;
     window.__SORVENA__.listen("import-finished", (e) => { window.__finished = e.payload.result; });`,
  );
  assert.equal((await session.invoke("start_import", { request: folderImportRequest(source, archive) })).ok, true);
  const result = await session.waitFor(`return window.__finished;`, { timeoutMs: 60000, what: "import-finished" });
  assert.equal(result.success, true, result.stderr);
  const eve = path.join(archive, "2023", "Декабрь", "2023-12-31");
  assert.deepEqual(fs.readdirSync(eve).sort(), ["IMG_0101.AAE", "IMG_0101.HEIC", "IMG_0101.MOV"]);
  assert.deepEqual(fs.readdirSync(path.join(archive, "2022", "Июнь", "2022-06-15")).sort(), ["DSC_0042.JPG", "DSC_0042.NEF"]);
});

windowStep("a Live Photo is one tile with «LIVE» and «▶ Live» plays its clip, then the photo", 180000, async () => {
  await resizeWindow(session, 1240, 740);
  await openArchiveSection();
  await showYear("2023");
  assert.deepEqual(await tiles(), [["IMG_0101.HEIC", "LIVE"]]);
  await screenshot("items-live-tile-light-1240x740");
  const time = await playLive("IMG_0101.HEIC");
  assert.ok(time > 0.2, `the clip's time advanced (${time})`);
  // The space bar plays it again (the first play of a window may take the clip's length to start).
  await playLive("IMG_0101.HEIC", { withSpace: true, shot: "items-live-playing-light-1240x740" });
  await closeViewer();
});

windowStep("a motion photo's embedded clip plays; a raw pair says «RAW» and lists both files", 180000, async () => {
  await showYear("2024");
  assert.deepEqual(await tiles(), [
    [MOTION, "LIVE"],
    [SAMSUNG, "LIVE"],
  ]);
  await screenshotAtEverySize(session, outDir, "items-motion-photo-tiles", "light");
  const time = await playLive(MOTION, { shot: "items-motion-photo-playing-light-1240x740" });
  assert.ok(time > 0.2, `the embedded clip's time advanced (${time})`);
  await closeViewer();
  const samsung = await playLive(SAMSUNG);
  assert.ok(samsung > 0.2, `the Samsung clip's time advanced (${samsung})`);
  await closeViewer();

  await showYear("2022");
  assert.deepEqual(await tiles(), [["DSC_0042.JPG", "RAW"]]);
  assert.ok(await clickText(".media-tile", "DSC_0042.JPG"));
  const files = await session.waitFor(
    `const rows = [...document.querySelectorAll(".viewer .item-file-name")].map((n) => n.textContent); return rows.length === 2 && rows;`,
    { timeoutMs: 30000, what: "the pair's files in the viewer" },
  );
  assert.deepEqual(files, ["DSC_0042.JPG", "DSC_0042.NEF"]);
  await screenshot("items-raw-pair-viewer-light-1240x740");
  await closeViewer();
  await screenshot("items-raw-pair-tile-light-1240x740");
});

windowStep("screenshots in the dark theme", 180000, async () => {
  await session.close();
  session = await openWindow({ GTK_THEME: "Adwaita:dark" });
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  await resizeWindow(session, 1240, 740);
  await openArchiveSection();
  await showYear("2023");
  await screenshot("items-live-tile-dark-1240x740");
  await showYear("2024");
  await screenshotAtEverySize(session, outDir, "items-motion-photo-tiles", "dark");
  await showYear("2023");
  await playLive("IMG_0101.HEIC", { shot: "items-live-playing-dark-1240x740" });
  await closeViewer();
  await showYear("2022");
  assert.ok(await clickText(".media-tile", "DSC_0042.JPG"));
  await session.waitFor(`return document.querySelectorAll(".viewer .item-file-name").length === 2;`, { what: "the pair's files, dark" });
  await screenshot("items-raw-pair-viewer-dark-1240x740");
  await closeViewer();
  await screenshot("items-raw-pair-tile-dark-1240x740");
});
