// End-to-end tests of the sorvena-desktop window under a private Xvfb display, driven through
// WebKitWebDriver: the compiled-in page, the command bridge and its events with a real
// plimber-backend import, the asset protocol's allow list, and localStorage across launches.
// Environment: SORVENA_DESKTOP (the program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT (where the
// screenshot is kept).
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import zlib from "node:zlib";
import { setTimeout as sleep } from "node:timers/promises";

import {
  desktopEnvironment,
  runningUnder,
  saveScreenshot,
  Session,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
} from "./webdriver.mjs";
import { distinctPhotos, folderImportRequest } from "./page_steps.mjs";

const { binary, fixtures, outDir, root, home, archive, source } = testFolders("sorvena-e2e-", "Фото с телефона");

let xvfb;
let driver;
let session;
let openedAt = 0;

// Keeps every import event the page receives in window.__e2eEvents, with the keys in the order
// they arrived.
function recordEvents() {
  return session.execute(
    `window.__e2eEvents = [];
     for (const name of ["import-log", "import-finished"])
       window.__SORVENA__.listen(name, (e) => window.__e2eEvents.push(
         [name, e.payload, Object.keys(e.payload), e.payload.result ? Object.keys(e.payload.result) : null]));`,
  );
}

async function openSession() {
  session = await Session.open(driver, binary);
  openedAt = Date.now();
  await session.waitFor(`return !!window.__SORVENA__ && document.readyState === "complete";`, {
    what: "the page and its bridge",
  });
  return session;
}

before(async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  for (const name of ["summer.jpg", "winter.jpg"]) {
    fs.copyFileSync(path.join(fixtures, "desktop", name), path.join(source, name));
  }
  xvfb = await startXvfb();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp") }));
  await openSession();
});

after(() => tearDown({ session, driver, xvfb, home, root }));

test("the page comes from the compiled-in resource and shows app_environment's answer", async () => {
  const location = await session.execute(`return location.href;`);
  assert.equal(location, "sorvena://localhost/index.html");
  const shown = await session.waitFor(
    `const node = document.querySelector('[data-testid="archive-path"]');
     return node && node.title && { path: node.title, sidebarNamesProgram: document.querySelector(".sidebar").textContent.includes("НОЛИКА"),
                      title: document.title, lang: document.documentElement.lang };`,
    { what: "the default archive folder on the page" },
  );
  assert.deepEqual(shown, { path: archive, sidebarNamesProgram: false, title: "НОЛИКА", lang: "ru" });
  assert.ok(fs.statSync(archive).isDirectory(), "app_environment creates the archive folder");

  const answer = await session.invoke("app_environment", {});
  assert.deepEqual(answer, {
    ok: true,
    value: { app_name: "НОЛИКА", default_archive_path: archive },
    keys: ["app_name", "default_archive_path"],
  });
});

test("the window has its normal size, and a screenshot of it is kept", async () => {
  const size = await session.execute(`return [window.innerWidth, window.innerHeight, screen.width, screen.height];`);
  assert.deepEqual(size.slice(0, 2), [1240, 740]);
  const rect = await session.windowRect();
  assert.deepEqual([rect.width, rect.height], [1240, 740]);
  // The position is the whole window's, with the header bar above the page and the border the
  // window draws itself: centred, that frame is as wide on the left as on the right.
  const border = (size[2] - 1240) / 2 - rect.x;
  const header = size[3] - 740 - 2 * border - 2 * rect.y;
  assert.ok(border >= 0 && border <= 30 && header >= 30 && header <= 80, JSON.stringify({ rect, border, header }));
  const png = await saveScreenshot(session, outDir, "window", 300);
  const picture = decodePng(png);
  assert.deepEqual([picture.width, picture.height], [1240, 740]);
  assert.ok(picture.distinctRows > 10, "the screenshot shows the page, not an empty window");
});

test("a bridge call with a missing or mistyped argument is rejected before it runs", async () => {
  await recordEvents();
  const history = await session.invoke("load_history", {});
  assert.equal(history.ok, false);
  assert.match(history.error, /archivePath/);
  assert.match(history.error, /load_history/);

  // Every field but fullDeviceCheck.
  const { fullDeviceCheck, ...request } = folderImportRequest(source, archive);
  const missing = await session.invoke("start_import", { request });
  assert.equal(missing.ok, false);
  assert.match(missing.error, /fullDeviceCheck/);
  const mistyped = await session.invoke("start_import", {
    request: { ...request, moveFiles: "no", fullDeviceCheck: false },
  });
  assert.equal(mistyped.ok, false);
  assert.match(mistyped.error, /moveFiles/);

  const unknown = await session.invoke("no_such_command", {});
  assert.equal(unknown.ok, false);

  await sleep(500);
  assert.deepEqual(await session.execute(`return window.__e2eEvents;`), []);
  assert.equal(fs.readdirSync(archive).length, 0, "nothing was imported");
});

test("a folder import sends every output line and one import-finished; the history has it", async () => {
  const request = folderImportRequest(source, archive);
  assert.deepEqual(await session.invoke("start_import", { request }), { ok: true, value: null, keys: null });
  await session.waitFor(`return window.__e2eEvents.some(([name]) => name === "import-finished");`, {
    timeoutMs: 60000,
    what: "import-finished",
  });
  await sleep(300);
  const events = await session.execute(`return window.__e2eEvents;`);
  const finished = events.filter(([name]) => name === "import-finished");
  assert.equal(finished.length, 1);
  assert.equal(events.at(-1)[0], "import-finished", "every import-log comes before import-finished");
  const [, { result }, finishedKeys, resultKeys] = finished[0];
  assert.deepEqual(finishedKeys, ["result"]);
  assert.deepEqual(resultKeys, ["success", "code", "stdout", "stderr", "stopped"]);
  assert.equal(result.success, true, result.stderr);
  assert.equal(result.code, 0);
  assert.equal(result.stopped, false);

  const logEvents = events.filter(([name]) => name === "import-log");
  assert.ok(logEvents.length > 0);
  for (const [, , keys] of logEvents) assert.deepEqual(keys, ["stream", "line"]);
  const logs = logEvents.map(([, payload]) => payload);
  const lines = (stream) => logs.filter((l) => l.stream === stream).map((l) => l.line).join("\n");
  assert.equal(lines("stdout"), result.stdout, "every stdout line arrived as an event, in order");
  assert.equal(lines("stderr"), result.stderr);

  const imported = [];
  const walk = (dir) => {
    for (const entry of fs.readdirSync(dir, { withFileTypes: true })) {
      if (entry.name.startsWith(".")) continue;
      const full = path.join(dir, entry.name);
      if (entry.isDirectory()) walk(full);
      else imported.push(path.relative(archive, full));
    }
  };
  walk(archive);
  assert.equal(imported.length, 2, imported.join(", "));
  assert.ok(imported.some((p) => p.startsWith("2023/") && p.endsWith("/2023-07-14/summer.jpg")), imported.join());
  assert.ok(imported.some((p) => p.startsWith("2024/") && p.endsWith("/2024-01-03/winter.jpg")), imported.join());

  const history = await session.invoke("load_history", { archivePath: archive });
  assert.equal(history.ok, true, history.error);
  assert.equal(typeof history.value, "string", "the history arrives as text for the page to parse");
  const sessions = JSON.parse(history.value);
  assert.equal(sessions.length, 1);
  assert.equal(sessions[0].source_type, "folder");
  assert.equal(sessions[0].source_path, source);
  assert.equal(sessions[0].status, "completed");
  assert.equal(sessions[0].imported, 2);

  assert.deepEqual(await session.invoke("stop_import", {}), { ok: true, value: null, keys: null });
  assert.deepEqual(await session.invoke("list_temp_staging", { archivePath: archive }), {
    ok: true,
    value: [],
    keys: null,
  });
});

test("the asset protocol serves files below home and refuses hidden folders and the outside", async () => {
  const photo = path.join(home, "Pictures", "Примеры", "лето 1.jpg");
  fs.mkdirSync(path.dirname(photo), { recursive: true });
  fs.copyFileSync(path.join(fixtures, "desktop", "summer.jpg"), photo);
  const thumbnails = path.join(archive, ".plimber", "thumbnails");
  fs.mkdirSync(thumbnails, { recursive: true });
  fs.copyFileSync(photo, path.join(thumbnails, "t.jpg"));
  fs.mkdirSync(path.join(home, ".config", "other"), { recursive: true });
  fs.copyFileSync(photo, path.join(home, ".config", "other", "hidden.jpg"));
  fs.mkdirSync(path.join(root, "outside"), { recursive: true });
  fs.copyFileSync(photo, path.join(root, "outside", "outside.jpg"));
  fs.symlinkSync(path.join(root, "outside", "outside.jpg"), path.join(home, "Pictures", "link.jpg"));

  const probe = `const [paths, done] = arguments;
    const url = (p) => window.__SORVENA__.assetBase + encodeURIComponent(p);
    const image = (p) => new Promise((resolve) => {
      const img = new Image();
      img.onload = () => resolve(img.naturalWidth + "x" + img.naturalHeight);
      img.onerror = () => resolve("error");
      img.src = url(p);
    });
    Promise.all(paths.map(async (p) => ({ status: (await fetch(url(p))).status, image: await image(p) })))
      .then(done, (e) => done(String(e)));`;
  const paths = [
    photo,
    path.join(thumbnails, "t.jpg"),
    path.join(home, ".config", "other", "hidden.jpg"),
    path.join(root, "outside", "outside.jpg"),
    path.join(home, "Pictures", "link.jpg"),
  ];
  const answers = await session.executeAsync(probe, paths);
  assert.deepEqual(answers, [
    { status: 200, image: "64x48" },
    { status: 200, image: "64x48" },
    { status: 403, image: "error" },
    { status: 403, image: "error" },
    { status: 403, image: "error" },
  ]);

  const range = await session.executeAsync(
    `const [p, done] = arguments;
     fetch(window.__SORVENA__.assetBase + encodeURIComponent(p), { headers: { Range: "bytes=0-3" } })
       .then(async (r) => done({ status: r.status, range: r.headers.get("Content-Range"),
                                 bytes: Array.from(new Uint8Array(await r.arrayBuffer())) }), (e) => done(String(e)));`,
    photo,
  );
  const size = fs.statSync(photo).size;
  assert.deepEqual(range, { status: 206, range: `bytes 0-3/${size}`, bytes: [0xff, 0xd8, 0xff, fs.readFileSync(photo)[3]] });
});

test("a video below home plays through the asset protocol; one in a hidden folder does not", async () => {
  const clip = path.join(home, "Видео", "clip 1.mp4");
  fs.mkdirSync(path.dirname(clip), { recursive: true });
  fs.copyFileSync(path.join(fixtures, "desktop", "clip.mp4"), clip);
  fs.mkdirSync(path.join(home, ".local", "share", "clips"), { recursive: true });
  const hidden = path.join(home, ".local", "share", "clips", "clip.mp4");
  fs.copyFileSync(clip, hidden);
  const play = `const [p, done] = arguments;
    const video = document.createElement("video");
    video.muted = true;
    video.preload = "auto";
    video.onloadeddata = () => done({ width: video.videoWidth, height: video.videoHeight,
                                       seconds: Math.round(video.duration) });
    video.onerror = () => done({ error: video.error ? video.error.code : -1 });
    video.src = window.__SORVENA__.assetBase + encodeURIComponent(p);
    document.body.appendChild(video);`;
  assert.deepEqual(await session.executeAsync(play, clip), { width: 64, height: 48, seconds: 1 });
  const refused = await session.executeAsync(play, hidden);
  assert.ok(refused.error > 0, JSON.stringify(refused));
});

test("the bridge answers no document but the page's own", async () => {
  await session.navigate("about:blank");
  const answer = await session.executeAsync(`const done = arguments[0];
    const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.sorvena;
    if (!channel) { done("no channel"); return; }
    channel.postMessage(JSON.stringify({ command: "app_environment", args: {} })).then(done, (e) => done("rejected: " + e));`);
  assert.deepEqual(JSON.parse(answer), { error: "Команды принимаются только от страницы приложения." });
  await session.navigate("sorvena://localhost/index.html");
  await session.waitFor(`return !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the page again",
  });
});

test("the opener refuses paths outside home and foreign addresses, and reports failures", async () => {
  const outside = await session.invoke("plugin:opener|open_path", { path: "/etc" });
  assert.equal(outside.ok, false);
  assert.match(outside.error, /домашней папки/);
  const hidden = await session.invoke("plugin:opener|open_path", { path: path.join(home, ".config") });
  assert.equal(hidden.ok, false);
  const file = await session.invoke("plugin:opener|open_url", { url: "file:///etc/passwd" });
  assert.equal(file.ok, false);
  assert.match(file.error, /открыть нельзя/);
  // Whether a file manager is installed depends on the machine; either way the page hears back.
  const archiveFolder = await session.invoke("plugin:opener|open_path", { path: archive });
  assert.ok(archiveFolder.ok || archiveFolder.error.length > 0, JSON.stringify(archiveFolder));
});

test("the updater installs nothing it has not been offered, and a released offer is gone", async () => {
  // The build's manifest address is not reachable here: no offer can be kept.
  const install = await session.invoke("plugin:updater|download_and_install", { channel: "e2e" });
  assert.equal(install.ok, false);
  assert.match(install.error, /сначала проверьте обновления/);
  assert.deepEqual(await session.invoke("plugin:updater|close", {}), { ok: true, value: null, keys: null });
  const again = await session.invoke("plugin:updater|download_and_install", { channel: "e2e" });
  assert.match(again.error, /сначала проверьте обновления/);
});

test("the page's brand icon is a file of the compiled-in page", async () => {
  const icon = await session.executeAsync(`const done = arguments[0];
    const img = document.querySelector(".brand-icon");
    fetch(img.src).then(async (r) => done({ src: img.src, type: r.headers.get("Content-Type"),
                                             svg: (await r.text()).startsWith("<svg") }), (e) => done(String(e)));`);
  assert.match(icon.src, /^sorvena:\/\/localhost\/assets\/brand-[\w-]+\.svg$/);
  assert.deepEqual([icon.type, icon.svg], ["image/svg+xml", true]);
});

test("the window shrinks to 980 x 640 and no further, and grows without limit", async () => {
  // After the second normalisation, which would undo a resize made before it.
  await sleep(Math.max(0, openedAt + 600 - Date.now()));
  const small = await session.setWindowRect({ width: 700, height: 400 });
  assert.deepEqual([small.width, small.height], [980, 640]);
  // On a loaded machine the second normalisation can land after the sleep above and put the
  // window back to its start size; a grow asked for again after it must hold.
  let large = await session.setWindowRect({ width: 1580, height: 980 });
  for (let tries = 0; tries < 20 && (large.width !== 1580 || large.height !== 980); tries++) {
    await sleep(250);
    large = await session.setWindowRect({ width: 1580, height: 980 });
  }
  assert.deepEqual([large.width, large.height], [1580, 980]);
  assert.deepEqual(await session.execute(`return [window.innerWidth, window.innerHeight];`), [1580, 980]);
});

test("closing the window ends the program but not a running import; localStorage survives", async () => {
  // Enough distinct photos that the backend is still at work when the window goes.
  const count = 300;
  const many = distinctPhotos(path.join(home, "Много фото"), path.join(fixtures, "desktop", "winter.jpg"), count);
  const secondArchive = path.join(home, "Pictures", "Второй архив");
  assert.equal(await session.execute(`return localStorage.getItem("nolika:onboarding:v1");`), null);
  await session.execute(`localStorage.setItem("nolika:onboarding:v1", "done");`);
  await recordEvents();
  const request = folderImportRequest(many, secondArchive);
  assert.equal((await session.invoke("start_import", { request })).ok, true);
  await session.waitFor(`return window.__e2eEvents.length > 0;`, { what: "the first import-log" });

  await session.closeWindow().catch(() => {});
  await session.close();
  const deadline = Date.now() + 10000;
  while (runningUnder(home, binary) && Date.now() < deadline) await sleep(50);
  assert.equal(runningUnder(home, binary), false, "sorvena-desktop is still running after its window closed");
  const backend = path.join(path.dirname(binary), "plimber-backend");
  const outlived = runningUnder(home, backend);
  const end = Date.now() + 120000;
  while (runningUnder(home, backend) && Date.now() < end) await sleep(100);
  assert.equal(runningUnder(home, backend), false, "the backend did not finish");

  await openSession();
  assert.equal(await session.execute(`return localStorage.getItem("nolika:onboarding:v1");`), "done");
  const history = await session.invoke("load_history", { archivePath: secondArchive });
  assert.equal(history.ok, true, history.error);
  const [last] = JSON.parse(history.value);
  assert.equal(last.status, "completed", `the import went on without the window (backend outlived it: ${outlived})`);
  assert.equal(last.imported, count);
});

// Just enough PNG reading to tell a painted window from a blank one: the size, and how many
// distinct pixel rows the image has.
function decodePng(png) {
  assert.equal(png.subarray(1, 4).toString("latin1"), "PNG");
  let offset = 8;
  let width = 0;
  let height = 0;
  const data = [];
  while (offset < png.length) {
    const length = png.readUInt32BE(offset);
    const type = png.subarray(offset + 4, offset + 8).toString("latin1");
    const body = png.subarray(offset + 8, offset + 8 + length);
    if (type === "IHDR") {
      width = body.readUInt32BE(0);
      height = body.readUInt32BE(4);
    } else if (type === "IDAT") {
      data.push(body);
    }
    offset += 12 + length;
  }
  const raw = zlib.inflateSync(Buffer.concat(data));
  const stride = raw.length / height;
  const rows = new Set();
  for (let y = 0; y < height; y++) rows.add(raw.subarray(y * stride + 1, (y + 1) * stride).toString("base64"));
  return { width, height, distinctRows: rows.size };
}
