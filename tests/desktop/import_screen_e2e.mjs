// End-to-end tests of the import screen in the real window under a private Xvfb display, driven
// through WebKitWebDriver with real clicks and key presses: the first-run tour, the start
// checks, a folder import of fixture media with its progress and history, and a stop. Then
// screenshots of the screen before, during and after an import, at the normal and the minimum
// window size, in the light and the dark theme, kept in NOLIKA_E2E_OUT for people to look at.
// Environment: SORVENA_DESKTOP (the program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import {
  button,
  desktopEnvironment,
  saveScreenshot,
  Session,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
} from "./webdriver.mjs";
import { distinctPhotos, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-import-e2e-", "Фото с телефона");
const { binary, fixtures, root, home, archive, source } = folders;
const outDir = path.join(folders.outDir, "screenshots");

// Enough files that an import is still at work after the test has looked at it a few times.
const LONG_IMPORT_FILES = 30000;

const SIZES = [
  [1240, 740],
  [980, 640],
];

let xvfb;
let driver;
let session;
let openedAt = 0;


const manyPhotos = (name, count) => distinctPhotos(path.join(home, name), path.join(fixtures, "desktop", "winter.jpg"), count);

async function openSession(theDriver = driver) {
  session = await Session.open(theDriver, binary);
  openedAt = Date.now();
  await session.waitFor(
    `const field = document.querySelector('[data-testid="archive-path"]');
     return document.readyState === "complete" && !!field && field.title !== "";`,
    { what: "the import screen with the default archive folder" },
  );
  return session;
}

const status = () => session.execute(`return document.querySelector('[data-testid="import-status"]').textContent;`);
const logLines = () =>
  session.execute(`return Array.from(document.querySelectorAll('[data-testid="import-log"] li'), (li) => li.textContent);`);

const waitForStatus = (text, timeoutMs) => waitForImportStatus(session, text, timeoutMs);

// Keeps every percent and status the page shows in window.__e2eProgress.
function recordProgress() {
  return session.execute(`
    window.__e2eProgress = [];
    const bar = document.querySelector('[role="progressbar"]');
    const note = () => window.__e2eProgress.push([bar.getAttribute("aria-valuenow"),
      document.querySelector('[data-testid="import-status"]').textContent]);
    new MutationObserver(note).observe(document.querySelector('[aria-label="Ход импорта"]'),
      { subtree: true, attributes: true, childList: true, characterData: true });`);
}

// Keeps every log entry the page shows in window.__e2eLog: the log shows only the newest 500, and
// the last batch of a stopped run can push the stop notice out of it.
function recordLog() {
  return session.execute(`
    window.__e2eLog = new Set();
    new MutationObserver(() => {
      for (const li of document.querySelectorAll('[data-testid="import-log"] li')) window.__e2eLog.add(li.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

const screenshot = (name) => saveScreenshot(session, outDir, name);

async function resize(width, height) {
  // After the window's own size normalisation, which would undo an earlier resize.
  await sleep(Math.max(0, openedAt + 600 - Date.now()));
  await session.setWindowRect({ width, height });
  await session.waitFor(`return window.innerWidth === arguments[0] && window.innerHeight === arguments[1];`, { what: `${width}x${height}` }, width, height);
}

before(async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  for (const [folder, name] of [
    ["desktop", "summer.jpg"],
    ["desktop", "winter.jpg"],
    ["desktop", "clip.mp4"],
    ["engine", "march.jpg"],
    ["engine", "rotated.heic"],
  ]) {
    fs.copyFileSync(path.join(fixtures, folder, name), path.join(source, name));
  }
  xvfb = await startXvfb();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp") }));
  await openSession();
});

after(() => tearDown({ session, driver, xvfb, home, root, waitMs: 20000 }));

test("the first launch shows the tour; Пропустить hides it, and it stays hidden after a restart", async () => {
  const card = await session.waitFor(
    `const card = document.querySelector('[role="dialog"]');
     return card && card.querySelector(".tour-count").textContent;`,
    { what: "the tour card" },
  );
  assert.equal(card, "1 из 5");
  await session.click(button("Дальше"));
  assert.equal(await session.execute(`return document.querySelector(".tour-highlight").getAttribute("data-tour");`), "navigation");
  await session.click(button("Дальше"));
  await screenshot("tour-source-light-1240x740");
  await session.click(button("Пропустить"));
  assert.equal(await session.execute(`return document.querySelector('[role="dialog"]');`), null);
  assert.equal(await session.execute(`return localStorage.getItem("nolika:onboarding:v1");`), "done");

  await session.close();
  await openSession();
  await sleep(300);
  assert.equal(await session.execute(`return document.querySelector('[role="dialog"]');`), null);
});

test("the settings show their four panels", async () => {
  await session.click(`[data-section="settings"]`);
  const panels = await session.execute(`return Array.from(document.querySelectorAll(".settings-panel"), (p) => p.getAttribute("aria-label"));`);
  assert.deepEqual(panels, ["Папка архива", "Проверка архива", "Обновления", "Временные файлы", "Подсказки"]);
  await resize(...SIZES[1]);
  await screenshot("settings-light-980x640");
  await resize(...SIZES[0]);
  await session.click(`[data-section="import"]`);
});

test("a folder import typed in by hand shows its progress, ends done and is listed in the history", async () => {
  await session.retype("#archive-path", archive);
  await session.retype("#source-path", source);
  for (const [width, height] of SIZES) {
    await resize(width, height);
    await screenshot(`import-before-light-${width}x${height}`);
  }
  await resize(...SIZES[0]);
  await recordProgress();
  await session.click(button("Импортировать"));
  await waitForStatus("Импорт завершен");
  // Five files may go by in one of the page's batches, so the bar is only sure to end full;
  // the long imports below watch it move file by file.
  const seen = await session.execute(`return window.__e2eProgress;`);
  assert.deepEqual(seen.at(-1), ["100", "Импорт завершен"]);
  const log = await logLines();
  assert.ok(log.some((line) => line.startsWith("Прогресс: 1/5 файлов")), log.join("\n"));
  assert.ok(log.some((line) => line.startsWith("Прогресс: 5/5 файлов, 100.0%")), log.join("\n"));
  assert.ok(log.includes("Итог импорта"), log.join("\n"));
  assert.ok(log.includes("Добавлено в архив: 5"), log.join("\n"));
  assert.ok(log.includes("Запущен импорт: Папка"), log.join("\n"));

  await session.click(button("История"));
  const row = await session.waitFor(
    `const row = document.querySelector(".history-row");
     return row && Array.from(row.querySelectorAll(".badge, .row-title, .figure"), (n) => n.textContent);`,
    { what: "the history row" },
  );
  assert.deepEqual(row, ["Готово", "Папка", "5импорт", "5новых", "0дубли"]);
  await session.click(button("Импорт"));
  for (const [width, height] of SIZES) {
    await resize(width, height);
    await screenshot(`import-after-light-${width}x${height}`);
  }
});

test("an empty archive path blocks the start with Архив не выбран.", async () => {
  const before = fs.readdirSync(archive);
  await session.retype("#archive-path", "");
  assert.equal(await session.execute(`return document.querySelector("#archive-path").value;`), "");
  await session.click(button("Импортировать"));
  await waitForStatus("Выберите папку архива", 5000);
  assert.equal((await logLines())[0], "Архив не выбран.");
  assert.deepEqual(fs.readdirSync(archive), before, "nothing more was imported");
  await session.retype("#archive-path", archive);
});

// Waits until files are being copied and the percent has gone up once more; gives it.
async function waitForCopying() {
  const first = await session.waitFor(
    `const percent = Number(document.querySelector('[role="progressbar"]').getAttribute("aria-valuenow"));
     return percent > 0 && document.querySelector('[data-testid="import-status"]').textContent ===
       "Добавляю новые файлы в архив" && percent;`,
    { timeoutMs: 60000, what: "files being copied" },
  );
  return session.waitFor(
    `const percent = Number(document.querySelector('[role="progressbar"]').getAttribute("aria-valuenow"));
     return percent > arguments[0] && percent;`,
    { timeoutMs: 60000, what: `the progress moving on from ${first}%` },
    first,
  );
}

const importButtonDisabled = () =>
  session.execute(`return document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled;`, button("Импортировать"));

test("Остановить during a long import ends the run as stopped, and the page says so", async () => {
  await resize(...SIZES[1]);
  await session.retype("#source-path", manyPhotos("Много фото", LONG_IMPORT_FILES));
  await session.click(button("Импортировать"));
  await waitForCopying();
  assert.equal(await importButtonDisabled(), true);
  await recordProgress();
  await recordLog();
  await session.click(button("Остановить"));
  await waitForStatus("Импорт остановлен", 30000);
  const statuses = (await session.execute(`return window.__e2eProgress;`)).map(([, text]) => text);
  assert.ok(statuses.includes("Останавливаю импорт"), statuses.slice(0, 5).join("\n"));
  const added = await session.execute(`return Array.from(window.__e2eLog);`);
  assert.ok(added.includes("Останавливаю импорт..."), added.slice(-5).join("\n"));
  // Lines the backend wrote before it was stopped may still arrive after the stop request, so
  // only the end is sure to be on top.
  assert.equal((await logLines())[0], "Импорт остановлен пользователем.");
  assert.equal(await importButtonDisabled(), false);
  await screenshot("import-stopped-light-980x640");
});

test("the light theme during an import", async () => {
  await session.retype("#archive-path", path.join(home, "Pictures", "Светлый архив"));
  await session.retype("#source-path", manyPhotos("Фото для снимков", LONG_IMPORT_FILES));
  await session.click(button("Импортировать"));
  await waitForCopying();
  for (const [width, height] of SIZES) {
    await resize(width, height);
    await screenshot(`import-during-light-${width}x${height}`);
  }
  await waitForStatus("Импорт завершен", 120000);
});

test("the dark theme, before, during and after an import", async () => {
  await session.close();
  driver.stop();
  driver = await startDriver(
    desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp"), extra: { GTK_THEME: "Adwaita:dark" } }),
  );
  await openSession();
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  const darkArchive = path.join(home, "Pictures", "Тёмный архив");
  await session.retype("#archive-path", darkArchive);
  await session.retype("#source-path", manyPhotos("Ещё фото", LONG_IMPORT_FILES));
  for (const [width, height] of SIZES) {
    await resize(width, height);
    await screenshot(`import-before-dark-${width}x${height}`);
  }
  await session.click(button("Импортировать"));
  await waitForCopying();
  for (const [width, height] of [...SIZES].reverse()) {
    await resize(width, height);
    await screenshot(`import-during-dark-${width}x${height}`);
  }
  await waitForStatus("Импорт завершен", 120000);
  for (const [width, height] of SIZES) {
    await resize(width, height);
    await screenshot(`import-after-dark-${width}x${height}`);
  }
});
