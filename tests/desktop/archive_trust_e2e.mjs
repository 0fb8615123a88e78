// End-to-end tests of the archive check and the undo of an import in the real window under a
// private Xvfb display, driven through WebKitWebDriver: a folder import made in the window is
// undone from the history tab (the dry run's counts in the dialog first, "Отменён" on the row
// afterwards, the archive empty again, the sources untouched), and a check from the settings
// shows a photo changed outside the program. Screenshots go to NOLIKA_E2E_OUT for people to look
// at. Environment: SORVENA_DESKTOP (the program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import crypto from "node:crypto";

import {
  button,
  desktopEnvironment,
  KEY,
  saveScreenshot,
  Session,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
  windowSetUp,
  windowStep,
  windowTearDown,
} from "./webdriver.mjs";
import { resizeWindow, SCREEN_SIZES, skipTour, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-trust-e2e-", "Фото с карты");
const { binary, fixtures, root, home, archive, source } = folders;
const outDir = path.join(folders.outDir, "screenshots");
// The window's temporary folder, where phone downloads wait.
const tmp = path.join(root, "tmp");

let xvfb;
let driver;
let session;


// Regular files below a folder with their bytes, ".plimber" left out, by relative path.
function files(folder) {
  const out = {};
  if (!fs.existsSync(folder)) return out;
  for (const entry of fs.readdirSync(folder, { recursive: true, withFileTypes: true })) {
    const full = path.join(entry.parentPath ?? entry.path, entry.name);
    if (!entry.isFile() || path.relative(folder, full).split(path.sep).includes(".plimber")) continue;
    out[path.relative(folder, full)] = fs.readFileSync(full).toString("base64");
  }
  return out;
}

const screenshot = (name) => saveScreenshot(session, outDir, name);

async function importFolder() {
  await session.click(`[data-section="import"]`);
  await session.retype("#source-path", source);
  await session.click(button("Импортировать"));
  await waitForImportStatus(session, "Импорт завершён");
}

windowSetUp(180000, async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  for (const [folder, name] of [
    ["desktop", "summer.jpg"],
    ["desktop", "winter.jpg"],
    ["engine", "march.jpg"],
  ]) {
    fs.copyFileSync(path.join(fixtures, folder, name), path.join(source, name));
  }
  xvfb = await startXvfb();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp }));
  session = await Session.open(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen",
  });
  await skipTour(session);
});

windowTearDown(60000, () => tearDown({ session, driver, xvfb, home, root, waitMs: 20000 }));

windowStep("an import made in the window is undone from the history tab after the dry run's counts", 180000, async () => {
  const sourceBefore = files(source);
  await importFolder();
  assert.equal(Object.keys(files(archive)).length, 3, "the import filled the archive");

  await session.click(button("История"));
  await session.waitFor(`return !!document.querySelector(".history-row .row-action");`, { what: "the row's undo action" });
  await session.click(`.history-row .row-action`);
  const plan = await session.waitFor(
    `const plan = document.querySelector('[role="dialog"] [data-testid="undo-plan"]');
     return plan && Array.from(plan.children, (li) => li.textContent);`,
    { what: "the dry run's counts" },
  );
  assert.deepEqual(plan, ["Удалить из архива: 3 (копии есть в исходной папке)"]);
  const subject = await session.execute(`return document.querySelector('[data-testid="undo-subject"]').textContent;`);
  assert.match(subject, /^Импорт из папки «Фото с карты» от \d{1,2} [а-я]+ \d{4}, \d\d:\d\d: 3 файла$/);
  // Focus starts on «Отмена»: Enter closes the dialog and undoes nothing.
  assert.equal(await session.execute(`return document.activeElement.textContent;`), "Отмена");
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await screenshot(`undo-dialog-light-${width}x${height}`);
  }
  await resizeWindow(session, 1240, 740);
  await session.pressKey(KEY.enter);
  await session.waitFor(`return !document.querySelector('[role="dialog"]');`, { what: "the dialog closed by Enter" });
  assert.equal(Object.keys(files(archive)).length, 3, "neither the dry run nor Enter changed anything");
  await session.click(`.history-row .row-action`);
  await session.waitFor(`return !!document.querySelector('[role="dialog"] [data-testid="undo-plan"]');`, { what: "the dialog again" });

  await session.click(`//div[@role="dialog"]//button[normalize-space()="Отменить импорт"]`);
  const badge = await session.waitFor(
    `const badge = document.querySelector(".history-row .badge");
     return badge && badge.textContent === "Отменён" && !document.querySelector('[role="dialog"]') && badge.textContent;`,
    { timeoutMs: 60000, what: "Отменён on the row" },
  );
  assert.equal(badge, "Отменён");
  assert.equal(await session.execute(`return document.querySelector(".history-row .row-action");`), null);
  assert.deepEqual(files(archive), {}, "the archive is as before the import");
  assert.deepEqual(files(source), sourceBefore, "the sources are untouched");
  // The undo's result replaces the import's status.
  assert.equal(await session.execute(`return document.querySelector('[data-testid="import-status"]').textContent;`), "Импорт отменён: убрано из архива 3");
  await screenshot("undo-done-light-1240x740");
});

windowStep("a check from the settings shows a photo changed outside the program", 180000, async () => {
  await importFolder();
  const changed = Object.keys(files(archive)).find((file) => file.endsWith("summer.jpg"));
  const full = path.join(archive, changed);
  const bytes = fs.readFileSync(full);
  bytes[bytes.length - 10] ^= 0x01;
  fs.writeFileSync(full, bytes);

  await session.click(`[data-section="settings"]`);
  await session.click(button("Проверить архив"));
  const findings = await session.waitFor(
    `const list = document.querySelector('[aria-label="Найденные расхождения"]');
     return list && Array.from(list.children, (li) => [li.querySelector(".finding-kind").textContent,
                                                      li.querySelector(".path").textContent]);`,
    { timeoutMs: 60000, what: "the findings" },
  );
  assert.deepEqual(findings, [["Изменён", changed]]);
  const summary = await session.execute(`return document.querySelector('[data-testid="verify-result"] p').textContent;`);
  assert.equal(summary, "Проверено файлов: 3, в порядке: 2. Изменено: 1, пропало: 0, нет в журнале: 0.");
  await screenshot("verify-changed-light-1240x740");
});

// A staging folder of an unfinished phone download for this archive, as the shell lists them.
function stagingFolder(under, stamp, names) {
  const key = crypto.createHash("sha256").update(archive).digest("hex").slice(0, 16);
  const folder = path.join(tmp, ...under, key, stamp);
  fs.mkdirSync(folder, { recursive: true });
  for (const name of names) fs.writeFileSync(path.join(folder, name), Buffer.alloc(4096, name));
  return folder;
}

windowStep("«Временные файлы» lists the staging folders with source, size and age, and «Очистить» removes them after a confirmation", 120000, async () => {
  const android = stagingFolder(["sorvena", "android-staging"], "20261219-101500", ["IMG_1.jpg", "IMG_2.jpg"]);
  const iphone = stagingFolder(["plimber", "iphone-staging"], "20261218-090000", ["IMG_0001.HEIC"]);
  const hoursAgo = new Date(Date.now() - 3 * 3600 * 1000);
  fs.utimesSync(android, hoursAgo, hoursAgo);
  await session.click(`[data-section="import"]`);
  await session.click(`[data-section="settings"]`);
  const rows = await session.waitFor(
    `const rows = document.querySelectorAll('[aria-label="Папки временных файлов"] li');
     return rows.length === 2 && Array.from(rows, (row) => [row.querySelector(".row-title").textContent,
       ...Array.from(row.querySelectorAll(".figure-value"), (n) => n.textContent)]);`,
    { what: "the two staging folders" },
  );
  assert.deepEqual(rows.map((row) => row[0]).sort(), ["Android · 2 файла", "iPhone · 1 файл"]);
  assert.ok(rows.every((row) => /[КМ]?Б$/.test(row[1]) && /назад|только что/.test(row[2])), JSON.stringify(rows));
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await screenshot(`settings-staging-light-${width}x${height}`);
  }
  await resizeWindow(session, 1240, 740);

  await session.click(button("Очистить"));
  await session.waitFor(`return document.activeElement?.textContent === "Отмена";`, { what: "the confirmation with «Отмена» focused" });
  await session.click(button("Отмена"));
  assert.ok(fs.existsSync(android) && fs.existsSync(iphone), "«Отмена» removes nothing");
  await session.click(button("Очистить"));
  await session.click(`//div[@role="dialog"]${button("Удалить")}`);
  await session.waitFor(`return !document.querySelector('[aria-label="Папки временных файлов"]');`, { timeoutMs: 60000, what: "the list emptied" });
  assert.ok(!fs.existsSync(android) && !fs.existsSync(iphone), "the staging folders are gone");
  const said = await session.execute(`return document.querySelector('[data-testid="staging-summary"]').textContent;`);
  assert.match(said, /[А-Яа-я]/, said);
});

windowStep("the undo dialog and the settings in the dark theme", 180000, async () => {
  await session.close();
  driver.stop();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp, extra: { GTK_THEME: "Adwaita:dark" } }));
  session = await Session.open(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen in the dark theme",
  });
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  await session.click(button("История"));
  await session.waitFor(`return !!document.querySelector(".history-row .row-action");`, { what: "the row's undo action" });
  await session.click(`.history-row .row-action`);
  await session.waitFor(`return document.activeElement?.textContent === "Отмена";`, { what: "the undo dialog with «Отмена» focused" });
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await screenshot(`undo-dialog-dark-${width}x${height}`);
  }
  await session.click(button("Отмена"));
  await session.waitFor(`return !document.querySelector('[role="dialog"]');`, { what: "the dialog closed" });
  await session.click(`[data-section="settings"]`);
  for (const [width, height] of SCREEN_SIZES) {
    await resizeWindow(session, width, height);
    await screenshot(`settings-check-dark-${width}x${height}`);
  }
});
