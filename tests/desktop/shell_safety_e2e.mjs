// End-to-end tests of the shell's own safety and frame in the real sorvena-desktop window (Xvfb +
// WebKitWebDriver): hostile messages through the real bridge (nested 20,000 levels deep, a NUL in
// a path, relative and empty paths) are refused and the window keeps running; an archive outside
// the home folder, on /mnt, is listed and shows its thumbnails through the asset protocol; the
// opener's failure is a Russian sentence with the library's words as its detail; the window has
// a GTK header bar titled «НОЛИКА», read from the X server with xprop and xwininfo.
// Environment: SORVENA_DESKTOP, NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT (where screenshots are kept).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import { desktopEnvironment, runningUnder, saveScreenshot, startDriver, startXvfb, tearDown, testFolders } from "./webdriver.mjs";
import { folderImportRequest, openSessionWithoutTour } from "./page_steps.mjs";

const { binary, fixtures, outDir, root, home, source } = testFolders("sorvena-shell-safety-e2e-", "Фото");
const STEP = { timeout: 120000 };

let xvfb;
let driver;
let session;
// An archive outside the home folder, below /mnt (one of the places archives may lie); made only
// where this user may write there (root, as on CI).
let mntFolder = null;

before(async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  // Five photos of 2024: the archive section opens on that year with every one of them.
  fs.copyFileSync(path.join(fixtures, "desktop", "winter.jpg"), path.join(source, "winter.jpg"));
  for (let i = 0; i < 4; i++) fs.copyFileSync(path.join(fixtures, "archive", "year", `photo-${i}.jpg`), path.join(source, `photo-${i}.jpg`));
  try {
    mntFolder = fs.realpathSync(fs.mkdtempSync("/mnt/sorvena-shell-safety-"));
  } catch {
    mntFolder = null;
  }
  xvfb = await startXvfb();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp") }));
  session = await openSessionWithoutTour(driver, binary);
});

after(async () => {
  await tearDown({ session, driver, xvfb, home, root, waitMs: 20000 });
  if (mntFolder) fs.rmSync(mntFolder, { recursive: true, force: true });
});

// Posts a raw text on the bridge's channel, as a page script could; gives the reply envelope.
async function postRaw(text) {
  const answer = await session.executeAsync(
    `const [text, done] = arguments;
     window.webkit.messageHandlers.sorvena.postMessage(text).then(done, (e) => done("rejected: " + e));`,
    text,
  );
  return JSON.parse(answer);
}

// Calls a command through the page's hub; a rejection keeps its text and its detail, if any.
function invoke(command, args) {
  return session.executeAsync(
    `const [command, args, done] = arguments;
     window.__SORVENA__.invoke(command, args).then(
       (value) => done({ ok: true, value }),
       (error) => done({ ok: false, error: String(error), detail: error && error.detail !== undefined ? error.detail : null,
                         isError: error instanceof Error }));`,
    command,
    args,
  );
}

async function windowStillAnswers() {
  const environment = await invoke("app_environment", {});
  assert.equal(environment.ok, true, JSON.stringify(environment));
  assert.ok(runningUnder(home, binary), "the program is still running");
}

test("messages nested 20,000 levels deep are refused and the window keeps running", STEP, async () => {
  const deep = "[".repeat(20000) + "]".repeat(20000);
  const refused = await postRaw(`{"command":"load_history","args":{"archivePath":${deep}}}`);
  assert.deepEqual(refused, { error: "Сообщение моста приложения вложено глубже 64 уровней." });
  // Through the hub too, just past the limit: the message, "args" and 63 arrays.
  const justPast = await session.executeAsync(
    `const done = arguments[0];
     let value = "/x";
     for (let i = 0; i < 63; i++) value = [value];
     window.__SORVENA__.invoke("load_history", { archivePath: value }).then(() => done("answered"), (e) => done(String(e)));`,
  );
  assert.equal(justPast, "Сообщение моста приложения вложено глубже 64 уровней.");
  await windowStillAnswers();
});

test("a NUL in a path, a relative path and an empty archive path are refused before anything runs", STEP, async () => {
  await session.execute(
    `window.__finished = [];
     window.__SORVENA__.listen("import-finished", (e) => window.__finished.push(e.payload.result));`,
  );
  const cases = [
    ["load_history", { archivePath: `${home}/Pictures\u0000/etc` }, /load_history: путь в аргументе archivePath содержит нулевой символ/],
    ["list_archive_media", { archivePath: "Pictures/Сорвена" }, /list_archive_media: путь в аргументе archivePath должен быть полным/],
    ["generate_archive_viewer_preview", { archivePath: path.join(home, "Pictures"), path: "../../etc/passwd" }, /должен быть полным/],
    ["load_history", { archivePath: "" }, /load_history: не выбрана папка архива/],
    ["start_import", { request: folderImportRequest("Фото", path.join(home, "Pictures", "Сорвена")) }, /sourcePath.*должен быть полным/],
    ["start_import", { request: folderImportRequest(`${source}\u0000`, path.join(home, "Pictures", "Сорвена")) }, /нулевой символ/],
    ["plugin:opener|open_path", { path: "Pictures" }, /должен быть полным/],
    ["list_archive_media", { archivePath: "/etc" }, /архив может находиться только в папках/],
  ];
  for (const [command, args, expected] of cases) {
    const answer = await invoke(command, args);
    assert.equal(answer.ok, false, `${command} ${JSON.stringify(args)}: ${JSON.stringify(answer)}`);
    assert.match(answer.error, expected);
  }
  await sleep(500);
  assert.deepEqual(await session.execute(`return window.__finished;`), [], "no import was started");
  assert.ok(!fs.existsSync(path.join(home, "Pictures", "Сорвена", ".plimber")), "no journal was made");
  await windowStillAnswers();
});

test("check_source_folder answers null or the reason, in Russian", STEP, async () => {
  const archive = path.join(home, "Pictures", "Сорвена");
  fs.mkdirSync(path.join(archive, "2024"), { recursive: true });
  const cases = [
    [source, null],
    [path.join(home, "Нет такой"), `Папка не найдена: ${path.join(home, "Нет такой")}`],
    [path.join(source, "winter.jpg"), `Это не папка: ${path.join(source, "winter.jpg")}`],
    [path.join(archive, "2024"), `Папка источника находится внутри архива: ${path.join(archive, "2024")}`],
  ];
  for (const [folder, expected] of cases) {
    assert.deepEqual(await invoke("check_source_folder", { path: folder, archivePath: archive }), { ok: true, value: expected });
  }
});

test("an archive outside the home folder, on /mnt, shows its thumbnails", STEP, async (t) => {
  if (!mntFolder) {
    t.skip("this user cannot make a folder in /mnt, so no archive outside the home folder can be laid out");
    return;
  }
  // What this shows: a canonical path outside HOME, below one of the places archives may lie, is
  // listed, and its thumbnails and photos are served. /media/<user> and /run/media/<user> take
  // the same way; the refusal of other places is the case list above and the unit tests.
  const archive = path.join(mntFolder, "Сорвена");
  fs.writeFileSync(path.join(mntFolder, "beside.jpg"), fs.readFileSync(path.join(source, "winter.jpg")));
  await session.execute(
    `window.__done = null;
     window.__SORVENA__.listen("import-finished", (e) => { window.__done = e.payload.result; });`,
  );
  assert.equal((await invoke("start_import", { request: folderImportRequest(source, archive) })).ok, true);
  const result = await session.waitFor(`return window.__done;`, { timeoutMs: 60000, what: "the import into /mnt to finish" });
  assert.equal(result.success, true, result.stderr);

  // The user types the archive folder, then opens the archive section.
  await session.retype("#archive-path", archive);
  const opened = await session.execute(
    `const entry = Array.from(document.querySelectorAll(".nav-item")).find((node) =>
       node.getAttribute("aria-label") === "Архив" || node.querySelector(".nav-title")?.textContent === "Архив");
     if (!entry) return false;
     entry.click();
     return true;`,
  );
  assert.ok(opened, "the sidebar has the archive section");
  await session.waitFor(
    `const shown = Array.from(document.querySelectorAll(".media-tile img"));
     return shown.length === 5 && shown.every((img) => img.complete && img.naturalWidth > 0);`,
    { timeoutMs: 60000, what: "the five decoded thumbnails of the archive on /mnt" },
  );
  const sources = await session.execute(`return Array.from(document.querySelectorAll(".media-tile img"), (img) => img.getAttribute("src"));`);
  for (const src of sources) {
    const file = decodeURIComponent(new URL(src).pathname.split("/").slice(2).join("/"));
    assert.ok(file.startsWith(`${archive}/.plimber/thumbnails/`), file);
  }
  await saveScreenshot(session, outDir, "archive-on-mnt-1240x740-light", 400);

  // The archive's own photos are served; a file beside it on the same drive is not.
  const status = (file) =>
    session.executeAsync(
      `const [file, done] = arguments;
       fetch(window.__SORVENA__.assetBase + encodeURIComponent(file)).then((r) => done(r.status), (e) => done(String(e)));`,
      file,
    );
  const listing = await invoke("list_archive_media", { archivePath: archive });
  assert.equal(listing.value.length, 5);
  assert.equal(await status(listing.value[0].path), 200);
  assert.equal(await status(path.join(mntFolder, "beside.jpg")), 403);
  // The other archive commands take it too: its history holds the import.
  const history = await invoke("load_history", { archivePath: archive });
  assert.equal(history.ok, true, JSON.stringify(history));
  assert.equal(JSON.parse(history.value).length, 1);
});

test("a failed «Открыть» is a Russian sentence, with the system's own words as the detail", STEP, async (t) => {
  const answer = await invoke("plugin:opener|open_path", { path: home });
  if (answer.ok) {
    t.skip("this machine has a program for folders, so the failure cannot be seen");
    return;
  }
  assert.match(answer.error, /^Не удалось открыть папку(: в системе не задана программа для папок)?\.$/);
  assert.equal(answer.isError, true);
  assert.ok(answer.detail && answer.detail.length > 0, JSON.stringify(answer));
});

// The X server's own view of the window.
function x11(program, ...args) {
  return execFileSync(program, ["-display", xvfb.display, ...args], { encoding: "utf8", timeout: 10000 });
}

test("the window's title bar is a GTK header bar titled «НОЛИКА»", STEP, async () => {
  // The top-level window: the one named «НОЛИКА» larger than GTK's 10 x 10 leader window.
  const tree = x11("xwininfo", "-root", "-tree");
  const frames = [...tree.matchAll(/^\s+(0x[0-9a-f]+) "НОЛИКА": \([^)]*\)\s+(\d+)x(\d+)\+(-?\d+)\+(-?\d+)/gm)]
    .map(([, id, w, h, x, y]) => ({ id, w: +w, h: +h, x: +x, y: +y }))
    .filter((frame) => frame.w > 100);
  assert.equal(frames.length, 1, `one top-level window named «НОЛИКА»: ${JSON.stringify(tree)}`);
  const [frame] = frames;
  const names = x11("xprop", "-id", frame.id, "_NET_WM_NAME", "WM_NAME");
  assert.match(names, /^_NET_WM_NAME\(UTF8_STRING\) = "НОЛИКА"$/m, JSON.stringify(names));
  assert.match(names, /^WM_NAME\([A-Z_]+\) = "НОЛИКА"$/m, JSON.stringify(names));

  // The page keeps its 1240 x 740; the window draws the header bar above it (client-side), so
  // the frame is taller by the bar and the border, and that whole frame is centred.
  const page = await session.waitFor(`return window.innerWidth === 1240 && window.innerHeight === 740 && [window.innerWidth, window.innerHeight];`, {
    timeoutMs: 10000,
    what: "the page at 1240 x 740",
  });
  assert.deepEqual(page, [1240, 740]);
  const border = (frame.w - 1240) / 2;
  const header = frame.h - 740 - 2 * border;
  assert.ok(border >= 0 && header >= 30 && header <= 80, JSON.stringify(frame));
  const screen = await session.execute(`return [screen.width, screen.height];`);
  assert.ok(Math.abs(frame.x - (screen[0] - frame.w) / 2) <= 1 && Math.abs(frame.y - (screen[1] - frame.h) / 2) <= 1, JSON.stringify({ frame, screen }));

  // A picture of the whole window, header bar included, to look at.
  fs.mkdirSync(outDir, { recursive: true });
  x11("import", "-window", frame.id, path.join(outDir, "window-header-bar.png"));
});
