// End-to-end test of the archive section in the real sorvena-desktop window (Xvfb +
// WebKitWebDriver): a real import of fixture photos, a HEIC and two videos; then the year listed
// and prepared with the panel, real thumbnails in the grid, the viewer (zoom, next, a playing
// video, the HEIC through its preview), the months in calendar order, «Состав», the arrow keys,
// a photo deleted on disk, and screenshots in light and dark at every window size.
// Environment: SORVENA_DESKTOP, NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT (where screenshots are kept).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  desktopEnvironment,
  KEY,
  saveScreenshot,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
  windowSetUp,
  windowStep,
  windowTearDown,
} from "./webdriver.mjs";
import { folderImportRequest, openSessionWithoutTour, resizeWindow, SCREEN_SIZES } from "./page_steps.mjs";

const { binary, fixtures, outDir, root, home, archive, source } = testFolders("sorvena-archive-e2e-", "Фото с телефона");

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
  const copy = (from, name = path.basename(from)) => fs.copyFileSync(path.join(fixtures, from), path.join(source, name));
  copy("desktop/summer.jpg");
  copy("desktop/winter.jpg");
  for (const name of fs.readdirSync(path.join(fixtures, "archive", "year"))) copy(`archive/year/${name}`);
  copy("engine/rotated.heic", "IMG_0420.HEIC");
  copy("desktop/clip.mp4", "clip.mp4");
  copy("archive/portrait.mp4", "portrait.mp4");
  // The videos carry no capture date: their modification time dates them, in 2024.
  const january = new Date(2024, 0, 3, 10, 0, 0);
  for (const name of ["clip.mp4", "portrait.mp4"]) fs.utimesSync(path.join(source, name), january, january);
  xvfb = await startXvfb();
  session = await openWindow();
});

windowTearDown(60000, async () => {
  for (const driver of drivers.slice(0, -1)) driver.stop();
  await tearDown({ session, driver: drivers.at(-1), xvfb, home, root });
});

const screenshot = (name) => saveScreenshot(session, outDir, name, 400);

function click(selector, text) {
  return session.execute(
    `const [selector, text] = arguments;
     const node = Array.from(document.querySelectorAll(selector)).find((n) => text === null || n.textContent.trim() === text || n.getAttribute("aria-label") === text);
     if (!node) return false;
     node.click();
     return true;`,
    selector,
    text ?? null,
  );
}

function key(name) {
  return session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: arguments[0] })); return true;`, name);
}

// The sidebar's archive entry, wide (its title) or compact (its label).
function openArchiveSection() {
  return session.execute(
    `const entry = Array.from(document.querySelectorAll(".nav-item")).find((node) =>
       node.getAttribute("aria-label") === "Архив" || node.querySelector(".nav-title")?.textContent === "Архив");
     if (!entry) return false;
     entry.click();
     return true;`,
  );
}

async function closeViewer() {
  await key("Escape");
  await session.waitFor(`return document.querySelector(".viewer") === null;`, {
    what: "the viewer closed",
    explain: `return [document.querySelector(".viewer-name")?.textContent, (window.__zoomLog ?? []).slice(-8)];`,
  });
}

const VISIBLE_THUMBNAILS_DECODED = `
  const shown = Array.from(document.querySelectorAll(".media-tile img"))
    .filter((img) => img.getBoundingClientRect().top < window.innerHeight);
  return shown.length >= 4 && shown.every((img) => img.complete && img.naturalWidth > 0);`;

// Every loaded image in the given part of the page: [src, naturalWidth] pairs.
const loadedImages = (selector) =>
  session.execute(
    `return Array.from(document.querySelectorAll(arguments[0])).map((img) => [img.getAttribute("src"), img.complete ? img.naturalWidth : 0]);`,
    selector,
  );

windowStep("after a real import the archive lists the year, prepares it with the panel and shows real thumbnails", 180000, async () => {
  const request = folderImportRequest(source, archive);
  await session.execute(
    `window.__finished = null;
     window.__SORVENA__.listen("import-finished", (e) => { window.__finished = e.payload.result; });`,
  );
  assert.equal((await session.invoke("start_import", { request })).ok, true);
  const result = await session.waitFor(`return window.__finished;`, { timeoutMs: 60000, what: "import-finished" });
  assert.equal(result.success, true, result.stderr);

  // Watch for the preparation panel from before the section opens.
  await session.execute(
    `window.__panelSeen = [];
     new MutationObserver(() => {
       const panel = document.querySelector(".preparation-panel");
       if (panel) window.__panelSeen.push(panel.textContent);
     }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
  );
  assert.ok(await openArchiveSection(), "the sidebar has the archive section");
  await session.waitFor(`return document.querySelectorAll(".media-tile img").length >= 8;`, {
    timeoutMs: 60000,
    what: "thumbnails in the grid",
  });
  const panel = await session.execute(`return window.__panelSeen;`);
  assert.ok(panel.some((text) => text.includes("Готовлю к показу ваши файлы") || text.includes("Год в очереди")), panel.join());

  const header = await session.execute(`return document.querySelector(".screen-title").textContent;`);
  assert.equal(header, "2024");
  const years = await session.execute(
    `return Array.from(document.querySelectorAll('[aria-label="Годы архива"] .chip')).map((n) => n.textContent);`,
  );
  assert.deepEqual(years, ["2024", "2023"]);

  // Tiles load lazily: those on screen must show their decoded thumbnail.
  await session.waitFor(VISIBLE_THUMBNAILS_DECODED, { timeoutMs: 30000, what: "the thumbnails on screen decoded" });
  const images = await loadedImages(".media-tile img");
  assert.equal(images.length, 12, JSON.stringify(images));
  for (const [src] of images) assert.match(decodeURIComponent(src), /\/\.plimber\/thumbnails\/[0-9a-f]{16}\.(jpg|png)$/);
  const cache = fs.readdirSync(path.join(archive, ".plimber", "thumbnails"));
  assert.equal(cache.filter((name) => name.endsWith(".jpg")).length, 9, cache.join());
  assert.equal(cache.filter((name) => name.endsWith(".png")).length, 3, cache.join());
  assert.ok(!cache.some((name) => name.startsWith(".") || name.endsWith(".tmp")), "no temporary files stay behind");
  await screenshot("archive-grid-1240x740-light");
});

windowStep("a photo opens in the viewer, zooms and goes to the next item", 180000, async () => {
  assert.ok(await click(".media-tile", "photo-7.jpg"));
  await session.waitFor(`const img = document.querySelector(".viewer-image"); return img && img.complete && img.naturalWidth > 0;`, {
    what: "the photo in the viewer",
  });
  const before = await session.execute(
    `return [document.querySelector(".viewer-name").textContent, document.querySelector(".viewer-image").naturalWidth];`,
  );
  assert.deepEqual(before, ["photo-7.jpg", 240]);
  // What the viewer showed after each key and each change, for the message should it fail.
  await session.execute(
    `const log = (window.__zoomLog = []);
     const zoomText = () => document.querySelector(".zoom-value")?.textContent ?? "no viewer";
     window.addEventListener("keydown", (event) => log.push(["key " + event.key, zoomText()]), true);
     new MutationObserver(() => {
       if (log.at(-1)?.[1] !== zoomText()) log.push(["shown", zoomText()]);
     }).observe(document.body, { subtree: true, childList: true, characterData: true });`,
  );
  await key("+");
  await key("+");
  const zoomed = await session.waitFor(
    `const value = document.querySelector(".zoom-value").textContent;
     return value === "150%" && [value, document.querySelector(".viewer-image").style.transform];`,
    { what: "the photo zoomed to 150 %", explain: `return window.__zoomLog;` },
  );
  assert.deepEqual(zoomed, ["150%", "scale(1.5)"]);
  await screenshot("archive-viewer-1240x740-light");
  await key("ArrowRight");
  const next = await session.waitFor(
    `const name = document.querySelector(".viewer-name").textContent;
     return name !== "photo-7.jpg" && [name, document.querySelector(".zoom-value").textContent, document.querySelector(".viewer-position").textContent];`,
    { what: "the next item in the viewer" },
  );
  assert.notEqual(next[0], "photo-7.jpg");
  assert.equal(next[1], "100%");
  assert.match(next[2], /^2 из 12$/);
  await closeViewer();
});

windowStep("a video plays in the viewer through the asset protocol", 180000, async () => {
  assert.ok(await click(".media-tile", "clip.mp4"));
  const started = await session.executeAsync(
    `const done = arguments[0];
     const video = document.querySelector(".viewer-video");
     video.muted = true;
     video.play().then(() => done(video.currentSrc), (error) => done("play failed: " + error));`,
  );
  assert.ok(started.startsWith("http://127.0.0.1:"), started);
  const time = await session.waitFor(
    `const video = document.querySelector(".viewer-video"); return video.currentTime > 0.2 && video.currentTime;`,
    { timeoutMs: 20000, what: "the video's currentTime advancing" },
  );
  assert.ok(time > 0.2);
  await closeViewer();
});

windowStep("the HEIC shows through its preview, rendered once into the archive's cache", 180000, async () => {
  assert.ok(await click(".media-tile", "IMG_0420.HEIC"));
  // Until the preview is there, a waiting placeholder, never the thumbnail.
  await session.execute(
    `window.__shownBeforePreview = [];
     const watch = () => {
       const img = document.querySelector(".viewer-image");
       if (img && !img.getAttribute("src").includes("previews")) window.__shownBeforePreview.push(img.getAttribute("src"));
       if (!img) requestAnimationFrame(watch);
     };
     watch();`,
  );
  const source = await session.waitFor(
    `const img = document.querySelector(".viewer-image");
     return img && img.complete && img.naturalWidth > 0 && decodeURIComponent(img.getAttribute("src"));`,
    { timeoutMs: 30000, what: "the HEIC preview" },
  );
  assert.match(source, /\/\.plimber\/previews\/[0-9a-f]{16}\.png$/);
  assert.deepEqual(await session.execute(`return window.__shownBeforePreview;`), []);
  // Upright: the HEIC is stored turned, 32 x 64 once its rotation is applied.
  const size = await session.execute(
    `const img = document.querySelector(".viewer-image"); return [img.naturalWidth, img.naturalHeight];`,
  );
  assert.equal(size[0] < size[1], true, JSON.stringify(size));
  assert.equal(fs.readdirSync(path.join(archive, ".plimber", "previews")).length, 1);
  await closeViewer();
});

windowStep("the months run in calendar order, «Состав» counts the year shown, and the arrow keys move between tiles", 120000, async () => {
  const months = await session.execute(
    `return Array.from(document.querySelectorAll('[aria-label="Месяцы архива"] .chip')).map((n) => n.textContent);`,
  );
  assert.deepEqual(months, ["Все месяцы", "Сентябрь", "Август", "Июль", "Июнь", "Май", "Март", "Февраль", "Январь"]);
  const figures = () =>
    session.execute(`return Array.from(document.querySelectorAll(".archive-figure"), (n) =>
      [n.querySelector(".archive-figure-label").textContent, n.querySelector(".archive-figure-value").textContent]);`);
  assert.deepEqual((await figures()).slice(0, 3), [["всего", "12"], ["фото", "10"], ["видео", "2"]]);
  assert.ok(await click('[aria-label="Месяцы архива"] .chip', "Июнь"));
  await session.waitFor(`return document.querySelector(".screen-title").textContent === "2024 · Июнь";`, { what: "June shown" });
  assert.deepEqual((await figures()).slice(0, 3), [["всего", "2"], ["фото", "2"], ["видео", "0"]]);
  assert.ok(await click('[aria-label="Типы файлов"] .segment', "Видео"));
  assert.equal(await session.execute(`return document.querySelector(".empty-title")?.textContent;`), "В июне 2024 видео нет");
  assert.ok(await click('[aria-label="Типы файлов"] .segment', "Все"));
  assert.ok(await click('[aria-label="Месяцы архива"] .chip', "Все месяцы"));

  await session.waitFor(`return document.querySelectorAll(".media-tile").length === 12;`, { what: "the year's tiles" });
  await session.execute(`document.querySelector(".media-tile").focus();`);
  const focused = () =>
    session.execute(`const tiles = Array.from(document.querySelectorAll(".media-tile"));
      const box = document.activeElement.getBoundingClientRect();
      return [tiles.indexOf(document.activeElement), Math.round(box.top)];`);
  const [, firstTop] = await focused();
  await session.pressKey(KEY.right);
  assert.equal((await focused())[0], 1);
  await session.pressKey(KEY.left);
  await session.pressKey(KEY.down);
  const [below, belowTop] = await focused();
  assert.ok(below > 1 && belowTop > firstTop, `down went to tile ${below} at ${belowTop} from the first at ${firstTop}`);
  await session.pressKey(KEY.up);
  assert.equal((await focused())[0], 0);
});

// Opens the tile of `name` and waits for the viewer to say its file is gone.
async function openMissing(name) {
  assert.ok(await click(".media-tile", name));
  return session.waitFor(`return document.querySelector(".viewer-missing")?.textContent;`, { timeoutMs: 30000, what: `the viewer saying ${name} is gone` });
}

windowStep("a photo deleted on disk says so in the viewer, and «Обновить архив» lists it no more", 180000, async () => {
  const gone = fs.readdirSync(archive, { recursive: true }).find((name) => name.endsWith("photo-5.jpg"));
  fs.rmSync(path.join(archive, gone));
  const said = await openMissing("photo-5.jpg");
  assert.ok(said.includes("Файл не найден: photo-5.jpg — обновите архив"), said);
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await saveScreenshot(session, outDir, `archive-viewer-missing-light-${width}x${height}`, 400);
  }
  await resizeWindow(session, 1240, 740);
  assert.ok(await click(".viewer-missing button", "Обновить архив"));
  await session.waitFor(`return document.querySelector(".viewer") === null && document.querySelectorAll(".media-tile").length === 11;`, {
    timeoutMs: 30000,
    what: "the listing without the deleted photo",
  });
  // Put back, for the screenshots that follow; shown again, the section lists it anew.
  fs.copyFileSync(path.join(fixtures, "archive", "year", "photo-5.jpg"), path.join(archive, gone));
  await session.click(`[data-section="import"]`);
  assert.ok(await openArchiveSection());
  await session.waitFor(`return document.querySelectorAll(".media-tile").length === 12;`, { timeoutMs: 30000, what: "the photo listed again" });
});

windowStep("screenshots at every size, in the light and the dark theme", 300000, async () => {
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await session.waitFor(VISIBLE_THUMBNAILS_DECODED, { what: `thumbnails at ${width}x${height}` });
    await screenshot(`archive-grid-light-${width}x${height}`);
  }
  await session.close();

  session = await openWindow({ GTK_THEME: "Adwaita:dark" });
  const dark = await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`);
  assert.equal(dark, true, "the window follows the dark GTK theme");
  assert.ok(await openArchiveSection());
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await session.waitFor(VISIBLE_THUMBNAILS_DECODED, { timeoutMs: 30000, what: `thumbnails in the dark window at ${width}x${height}` });
    await screenshot(`archive-grid-dark-${width}x${height}`);
  }
  await resizeWindow(session, 1240, 740);
  assert.ok(await click(".media-tile", "photo-3.jpg"));
  await session.waitFor(`const img = document.querySelector(".viewer-image"); return img && img.complete && img.naturalWidth > 0;`, {
    what: "the photo in the dark viewer",
  });
  await screenshot("archive-viewer-dark-1240x740");
  await closeViewer();
  const gone = fs.readdirSync(archive, { recursive: true }).find((name) => name.endsWith("photo-5.jpg"));
  fs.rmSync(path.join(archive, gone));
  await openMissing("photo-5.jpg");
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await saveScreenshot(session, outDir, `archive-viewer-missing-dark-${width}x${height}`, 400);
  }
});
