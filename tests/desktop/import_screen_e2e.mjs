// End-to-end tests of the import screen in the real window under a private Xvfb display, driven
// through WebKitWebDriver with real clicks and key presses: the first-run tour, the start
// checks (a mistyped source, a source inside the archive), a folder import of fixture media with
// its summary card and history, the same folder again (all duplicates), an empty folder, a stop,
// and a phone with no phone attached. Screenshots of the screen before, during and after an
// import, of the phone error and of the settings, at every window size in the light and the
// dark theme, are kept in NOLIKA_E2E_OUT for people to look at. Every step has its own time
// limit and names itself when it fails.
// Environment: SORVENA_DESKTOP (the program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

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
import { distinctPhotos, resizeWindow, screenshotAtEverySize, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-import-e2e-", "Фото с телефона");
const { binary, fixtures, root, home, archive, source } = folders;
const outDir = path.join(folders.outDir, "screenshots");

// Enough files that an import is still at work after the test has looked at it at every size;
// the long imports are stopped once looked at, never waited for.
const LONG_IMPORT_FILES = 20000;
const SOURCE_FILES = 5;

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
const summaryCard = () =>
  session.execute(`const card = document.querySelector('[data-testid="run-summary"]');
    return card && { title: card.querySelector(".summary-title").textContent,
                     figures: card.querySelector(".summary-figures")?.textContent ?? null };`);

const waitForStatus = (text, timeoutMs) => waitForImportStatus(session, text, timeoutMs);

// Keeps every percent and status the page shows in window.__e2eProgress.
function recordProgress() {
  return session.execute(`
    window.__e2eProgress = [];
    const note = () => window.__e2eProgress.push([document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow") ?? null,
      document.querySelector('[data-testid="import-status"]').textContent]);
    new MutationObserver(note).observe(document.querySelector('[aria-label="Ход импорта"]'),
      { subtree: true, attributes: true, childList: true, characterData: true });`);
}

// Keeps every log entry the page shows in window.__e2eLog: the log shows only the newest 500.
function recordLog() {
  return session.execute(`
    window.__e2eLog = new Set();
    new MutationObserver(() => {
      for (const li of document.querySelectorAll('[data-testid="import-log"] li')) window.__e2eLog.add(li.textContent);
    }).observe(document.body, { subtree: true, childList: true, characterData: true });`);
}

const screenshot = (name) => saveScreenshot(session, outDir, name);
const everySize = (name, theme) => screenshotAtEverySize(session, outDir, name, theme, openedAt);
const resize = (width, height) => resizeWindow(session, width, height, openedAt);

windowSetUp(180000, async () => {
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

windowTearDown(60000, () => tearDown({ session, driver, xvfb, home, root, waitMs: 20000 }));

windowStep("the first launch shows the tour with its focus; Enter moves on, and Пропустить keeps it hidden after a restart", 120000, async () => {
  const card = await session.waitFor(
    `const card = document.querySelector('[role="dialog"]');
     return card && document.activeElement?.textContent === "Дальше" && card.querySelector(".tour-count").textContent;`,
    { what: "the tour card with «Дальше» focused" },
  );
  assert.equal(card, "1 из 5");
  await session.execute(`document.activeElement.blur();`);
  await session.pressKey(KEY.enter);
  await session.waitFor(`return document.querySelector(".tour-count")?.textContent === "2 из 5";`, { what: "Enter moving to step 2" });
  assert.equal(await session.execute(`return document.querySelector(".tour-highlight").getAttribute("data-tour");`), "navigation");
  await session.click(button("Дальше"));
  assert.match(await session.execute(`return document.querySelector("#tour-text").textContent;`), /из папки, с iPhone или Android/);
  await screenshot("tour-source-light-1240x740");
  await session.click(button("Пропустить"));
  assert.equal(await session.execute(`return document.querySelector('[role="dialog"]');`), null);
  assert.equal(await session.execute(`return localStorage.getItem("nolika:onboarding:v1");`), "done");

  await session.close();
  await openSession();
  await sleep(300);
  assert.equal(await session.execute(`return document.querySelector('[role="dialog"]');`), null);
});

windowStep("the settings show their six preference groups, centred and no wider than 720 px", 120000, async () => {
  await session.click(`[data-section="settings"]`);
  const panels = await session.execute(`return Array.from(document.querySelectorAll(".settings-panel"), (p) => p.getAttribute("aria-label"));`);
  assert.deepEqual(panels, ["Папка архива", "Резервная копия", "Проверка архива", "Обновления", "Временные файлы", "Подсказки"]);
  await resize(1920, 1080);
  const column = await session.execute(`const r = document.querySelector(".settings-column").getBoundingClientRect();
    const main = document.querySelector("main").getBoundingClientRect();
    return { width: r.width, left: Math.round(r.left - main.left), right: Math.round(main.right - r.right) };`);
  assert.ok(column.width <= 720, JSON.stringify(column));
  assert.ok(Math.abs(column.left - column.right) <= 20, `centred: ${JSON.stringify(column)}`);
  // At the smallest size the archive field still shows the path's end.
  await resize(980, 640);
  const shown = await session.waitFor(
    `const input = document.querySelector('input[aria-label="Папка архива"]');
     return input.scrollWidth <= input.clientWidth && input.value;`,
    { timeoutMs: 10000, what: "the settings' archive path fitted to its field" },
  );
  assert.ok(shown.endsWith("/Сорвена"), shown);
  await everySize("settings", "light");
  await session.click(`[data-section="import"]`);
});

windowStep("the archive field shows as much of the path as fits, with an ellipsis in the middle", 60000, async () => {
  for (const [width, height] of [[980, 640], [1920, 1080]]) {
    await resize(width, height);
    // Fitted again a frame after the resize.
    const value = await session.waitFor(
      `const input = document.querySelector("#archive-path");
       return input.scrollWidth <= input.clientWidth && input.value;`,
      {
        timeoutMs: 10000,
        what: `the archive path fitted to its field at ${width}x${height}`,
        explain: `const input = document.querySelector("#archive-path");
                  return { value: input.value, clientWidth: input.clientWidth, scrollWidth: input.scrollWidth,
                           window: [innerWidth, innerHeight], focused: document.activeElement?.id ?? null };`,
      },
    );
    // The path is longer than the field: its start and its end, "…" between.
    assert.ok(value.includes("…") && value.endsWith("/Сорвена") && value.startsWith("/tmp/sorvena-"), value);
  }
  await session.click("#archive-path");
  assert.equal(await session.execute(`return document.querySelector("#archive-path").value;`), archive);
  await session.click("#source-path");
  await resize(1240, 740);
});

windowStep("a mistyped source folder and a source inside the archive are refused in Russian before anything starts", 60000, async () => {
  await session.retype("#source-path", path.join(home, "Фото с телефна"));
  await session.click(button("Импортировать"));
  await waitForStatus("Папка источника не найдена", 10000);
  const notice = await session.execute(`return document.querySelector('[data-testid="run-notice"] .notice-text').textContent;`);
  assert.equal(notice, `Папка не найдена: ${path.join(home, "Фото с телефна")}`);
  const imported = () => fs.readdirSync(archive).filter((name) => name !== ".plimber");
  assert.deepEqual(imported(), [], "nothing ran");

  // Inside the archive as the shell sees it: through a link the page cannot tell.
  fs.mkdirSync(path.join(archive, "Разное"), { recursive: true });
  fs.symlinkSync(path.join(archive, "Разное"), path.join(home, "Ссылка на архив"));
  await session.retype("#source-path", path.join(home, "Ссылка на архив"));
  await session.click(button("Импортировать"));
  await waitForStatus("Источник внутри архива", 10000);
  assert.deepEqual(imported(), ["Разное"], "nothing ran");
  fs.rmSync(path.join(home, "Ссылка на архив"));
  fs.rmdirSync(path.join(archive, "Разное"));
});

windowStep("a folder import typed in by hand ends with its summary card and is listed in the history with its folder", 180000, async () => {
  await session.retype("#archive-path", archive);
  await session.retype("#source-path", source);
  await everySize("import-before", "light");
  await recordProgress();
  await session.click(button("Импортировать"));
  await waitForStatus("Импорт завершён", 120000);
  assert.deepEqual(await summaryCard(), {
    title: "Импорт завершён",
    figures: `добавлено ${SOURCE_FILES} · уже были в архиве 0 · пропущено 0 · ошибок 0`,
  });
  const log = await logLines();
  // In time order: the start first, the summary last.
  assert.ok(log.indexOf("Запущен импорт: Папка") < log.indexOf("Итог импорта"), log.join("\n"));
  assert.ok(log.some((line) => line.startsWith(`Прогресс: ${SOURCE_FILES}/${SOURCE_FILES} файлов, 100.0%`)), log.join("\n"));
  assert.ok(log.includes(`Добавлено в архив: ${SOURCE_FILES}`), log.join("\n"));
  await everySize("import-after", "light");

  await session.click(button("История"));
  const row = await session.waitFor(
    `const row = document.querySelector(".history-row");
     return row && Array.from(row.querySelectorAll(".badge, .row-title, .row-caption, .figure"), (n) => n.textContent);`,
    { what: "the history row" },
  );
  assert.equal(row[0], "Готово");
  assert.equal(row[1], "Фото с телефона");
  assert.match(row[2], /^\d{1,2} (января|февраля|марта|апреля|мая|июня|июля|августа|сентября|октября|ноября|декабря) \d{4}, \d\d:\d\d$/);
  assert.deepEqual(row.slice(3), [`${SOURCE_FILES}импорт`, `${SOURCE_FILES}новых`, "0дубли"]);
  // The overlay scrollbar's strip stays clear of the last column.
  const clear = await session.execute(`const panel = document.querySelector(".tab-panel").getBoundingClientRect();
    const figure = document.querySelector(".history-row .figure:last-child").getBoundingClientRect();
    return Math.round(panel.right - figure.right);`);
  assert.ok(clear >= 12, `${clear} px between «дубли» and the panel's edge`);
  await everySize("history", "light");
  await session.click(button("Импорт"));
});

// Импортировать once more, to the end of that run: a run of a few duplicates may begin and end
// between two looks at the page, so its end is counted, not its card watched.
async function importAgainToTheEnd() {
  await session.execute(`window.__runsEnded = 0;
    window.__SORVENA__.listen("import-finished", () => { window.__runsEnded += 1; });`);
  await session.click(button("Импортировать"));
  await session.waitFor(`return window.__runsEnded === 1;`, { timeoutMs: 120000, what: "the second run's end" });
  await waitForStatus("Импорт завершён", 10000);
}

windowStep("the same folder again is all duplicates, and the card says so", 180000, async () => {
  await importAgainToTheEnd();
  assert.deepEqual(await summaryCard(), {
    title: `Новых файлов нет: все ${SOURCE_FILES} уже в архиве`,
    figures: `добавлено 0 · уже были в архиве ${SOURCE_FILES} · пропущено 0 · ошибок 0`,
  });
  await everySize("import-after-duplicates", "light");
});

windowStep("an empty folder says it holds no photos and videos", 120000, async () => {
  const empty = path.join(home, "Пустая папка");
  fs.mkdirSync(empty, { recursive: true });
  await session.retype("#source-path", empty);
  await session.click(button("Импортировать"));
  await session.waitFor(`return document.querySelector('[data-testid="run-summary"] .summary-title')?.textContent === "В папке нет фото и видео";`, {
    timeoutMs: 60000,
    what: "«В папке нет фото и видео»",
  });
});

windowStep("an empty archive path blocks the start with Архив не выбран.", 60000, async () => {
  const before = fs.readdirSync(archive);
  await session.retype("#archive-path", "");
  assert.equal(await session.execute(`return document.querySelector("#archive-path").value;`), "");
  await session.click(button("Импортировать"));
  await waitForStatus("Выберите папку архива", 5000);
  assert.equal((await logLines()).at(-1), "Архив не выбран.");
  assert.deepEqual(fs.readdirSync(archive), before, "nothing more was imported");
  await session.retype("#archive-path", archive);
});

// Waits until files are being copied and the percent has gone up once more; gives it.
async function waitForCopying() {
  const first = await session.waitFor(
    `const percent = Number(document.querySelector('[role="progressbar"]')?.getAttribute("aria-valuenow"));
     return percent > 0 && document.querySelector('[data-testid="import-status"]').textContent ===
       "Добавляю новые файлы в архив" && percent;`,
    { timeoutMs: 90000, what: "files being copied" },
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

// Остановить, then the stopped status. The page first takes in every line the backend wrote
// before it was stopped; on a loaded machine that backlog alone can take a minute.
async function stopImport() {
  await session.click(button("Остановить"));
  await waitForStatus("Импорт остановлен", 150000);
}

// The end of an import that was only there to be looked at: stopped if it still runs (a fast
// machine may have finished it meanwhile).
async function endImport() {
  const running = await session.execute(
    `return !document.evaluate(arguments[0], document, null, 9, null).singleNodeValue.disabled;`,
    button("Остановить"),
  );
  if (running) await session.click(button("Остановить"));
  await session.waitFor(
    `return ["Импорт остановлен", "Импорт завершён"].includes(document.querySelector('[data-testid="import-status"]').textContent);`,
    { timeoutMs: 90000, what: "the import stopped or done" },
  );
}

windowStep("Остановить during a long import ends the run as stopped, and the page says so", 360000, async () => {
  await resize(980, 640);
  await session.retype("#source-path", manyPhotos("Много фото", LONG_IMPORT_FILES));
  await session.click(button("Импортировать"));
  await waitForCopying();
  assert.equal(await importButtonDisabled(), true);
  const tiles = await session.execute(`return Array.from(document.querySelectorAll(".tile"), (tile) =>
    [tile.querySelector(".tile-label").textContent, tile.querySelector(".tile-detail").textContent,
     tile.querySelector(".tile-value").scrollWidth <= tile.querySelector(".tile-value").clientWidth]);`);
  assert.deepEqual(tiles.map(([label]) => label), ["Файлы", "Объём", "Скорость"]);
  assert.ok(tiles.every(([, detail, fits]) => detail !== "-" && detail !== "" && fits), JSON.stringify(tiles));
  await recordProgress();
  await recordLog();
  await stopImport();
  const statuses = (await session.execute(`return window.__e2eProgress;`)).map(([, text]) => text);
  assert.ok(statuses.includes("Останавливаю импорт"), statuses.slice(0, 5).join("\n"));
  const added = await session.execute(`return Array.from(window.__e2eLog);`);
  assert.ok(added.includes("Останавливаю импорт..."), added.slice(-5).join("\n"));
  assert.ok(added.includes("Импорт остановлен пользователем."), added.slice(-5).join("\n"));
  assert.equal(await importButtonDisabled(), false);
  await screenshot("import-stopped-light-980x640");
  await resize(1240, 740);
});

windowStep("the light theme during an import", 240000, async () => {
  await session.retype("#archive-path", path.join(home, "Pictures", "Светлый архив"));
  await session.retype("#source-path", manyPhotos("Фото для снимков", LONG_IMPORT_FILES));
  await session.click(button("Импортировать"));
  await waitForCopying();
  await everySize("import-during", "light");
  await endImport();
});

windowStep("an Android import with no phone attached ends in one notice card with «Попробовать снова»", 180000, async () => {
  await session.retype("#archive-path", archive);
  await session.click(`//button[@role="radio"][.//span[normalize-space()="Android"]]`);
  await session.click(button("Импортировать"));
  const notice = await session.waitFor(
    `const card = document.querySelector('[data-testid="run-notice"]');
     return card && { text: card.querySelector(".notice-text").textContent,
                      buttons: Array.from(card.querySelectorAll("button"), (b) => b.textContent),
                      details: !!card.querySelector("details") && !card.querySelector("details").open };`,
    { timeoutMs: 120000, what: "the phone's notice card" },
  );
  assert.match(notice.text, /[А-Яа-я]/, notice.text);
  assert.doesNotMatch(notice.text, /usage|error:|Код:/, notice.text);
  assert.deepEqual(notice.buttons, ["Попробовать снова"]);
  const log = await logLines();
  assert.equal(log.filter((line) => line === notice.text).length, 1, log.join("\n"));
  await everySize("phone-error", "light");
  await session.click(`//button[@role="radio"][.//span[normalize-space()="Папка"]]`);
});

windowStep("the dark theme, before, during and after an import, and the phone error", 420000, async () => {
  await session.close();
  driver.stop();
  driver = await startDriver(
    desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp"), extra: { GTK_THEME: "Adwaita:dark" } }),
  );
  await openSession();
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  // An unchecked box follows the dark palette: no bright square.
  const box = await session.execute(`const input = document.querySelector(".check input:not(:checked)");
    return getComputedStyle(input).backgroundColor;`);
  assert.doesNotMatch(box, /rgb\(255, 255, 255\)/, box);

  const darkArchive = path.join(home, "Pictures", "Тёмный архив");
  await session.retype("#archive-path", darkArchive);
  await session.retype("#source-path", manyPhotos("Ещё фото", LONG_IMPORT_FILES));
  await everySize("import-before", "dark");
  await session.click(button("Импортировать"));
  await waitForCopying();
  await everySize("import-during", "dark");
  await endImport();

  await session.retype("#source-path", source);
  await session.click(button("Импортировать"));
  await waitForStatus("Импорт завершён", 120000);
  await everySize("import-after", "dark");
  await importAgainToTheEnd();
  await everySize("import-after-duplicates", "dark");
  await session.click(button("История"));
  await session.waitFor(`return !!document.querySelector(".history-row");`, { what: "the history rows" });
  await everySize("history", "dark");
  await session.click(button("Импорт"));

  await session.click(`//button[@role="radio"][.//span[normalize-space()="Android"]]`);
  await session.click(button("Импортировать"));
  await session.waitFor(`return !!document.querySelector('[data-testid="run-notice"]');`, { timeoutMs: 120000, what: "the phone's notice card" });
  await everySize("phone-error", "dark");
  await session.click(`[data-section="settings"]`);
  await everySize("settings", "dark");
});
