// End-to-end tests of the archive check and the undo of an import in the real window under a
// private Xvfb display, driven through WebKitWebDriver: a folder import made in the window is
// undone from the history tab (the dry run's counts in the dialog first, "Отменён" on the row
// afterwards, the archive empty again, the sources untouched), and a check from the settings
// shows a photo changed outside the program. Screenshots go to NOLIKA_E2E_OUT for people to look
// at. Environment: SORVENA_DESKTOP (the program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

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
import { skipTour, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-trust-e2e-", "Фото с карты");
const { binary, fixtures, root, home, archive, source } = folders;
const outDir = path.join(folders.outDir, "screenshots");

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
  await waitForImportStatus(session, "Импорт завершен");
}

before(async () => {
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
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp") }));
  session = await Session.open(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen",
  });
  await skipTour(session);
});

after(() => tearDown({ session, driver, xvfb, home, root, waitMs: 20000 }));

test("an import made in the window is undone from the history tab after the dry run's counts", async () => {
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
  assert.equal(Object.keys(files(archive)).length, 3, "the dry run changed nothing");
  await screenshot("undo-dialog-light-1240x740");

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
  await screenshot("undo-done-light-1240x740");
});

test("a check from the settings shows a photo changed outside the program", async () => {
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
