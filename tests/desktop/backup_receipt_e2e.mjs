// End-to-end test of the second copy in the real window under a private Xvfb display, driven
// through WebKitWebDriver: a backup folder set in «Резервная копия» with «Копировать при каждом
// импорте», an iPhone import through the real backend, its AFC helper and the tests' fake iPhone
// (photos only, so its video stays) that ends with the receipt card, and a photo deleted from the
// archive that the check panel brings back from the backup. Screenshots light and dark go to
// NOLIKA_E2E_OUT. Environment: SORVENA_DESKTOP (the program), FAKE_IPHONE (the fake iPhone's
// program), NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT.
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import readline from "node:readline";

import {
  button,
  desktopEnvironment,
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
import { resizeWindow, screenshotAtEverySize, skipTour, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-backup-e2e-");
const { binary, fixtures, root, home, archive } = folders;
const outDir = path.join(folders.outDir, "screenshots");
// Long, as a second disk's folder often is: the import screen must shorten it in the middle.
const backup = path.join(home, "Второй диск", "Семейный архив Ивановых", "Резервная копия");
const phoneArea = path.join(root, "phone");

let xvfb;
let driver;
let session;
let phone;
let environment;

const screenshot = (name) => saveScreenshot(session, outDir, name);
const RECEIPT = `[data-testid="receipt-card"]`;

// The fake iPhone's USBMUXD_SOCKET_ADDRESS, from its first line, within 20 s.
function startPhone() {
  phone = spawn(process.env.FAKE_IPHONE, [phoneArea], { stdio: ["ignore", "pipe", "inherit"] });
  return new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error("the fake iPhone did not say its address within 20 s")), 20000);
    readline.createInterface({ input: phone.stdout }).on("line", (line) => {
      if (!line.startsWith("USBMUXD_SOCKET_ADDRESS=")) return;
      clearTimeout(timer);
      resolve(line.slice("USBMUXD_SOCKET_ADDRESS=".length));
    });
  });
}

async function openWindow(theme = {}) {
  driver = await startDriver(environment(theme));
  session = await Session.open(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen",
  });
  await session.setWindowRect({ width: 1240, height: 740 });
}

const text = (selector) => session.execute(`return document.querySelector(arguments[0])?.textContent ?? "";`, selector);

windowSetUp(180000, async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  assert.ok(process.env.FAKE_IPHONE && fs.existsSync(process.env.FAKE_IPHONE), "FAKE_IPHONE must name the fake iPhone");
  const camera = path.join(phoneArea, "DCIM", "100APPLE");
  fs.mkdirSync(camera, { recursive: true });
  fs.copyFileSync(path.join(fixtures, "media", "heic-exif.heic"), path.join(camera, "IMG_0001.HEIC"));
  fs.copyFileSync(path.join(fixtures, "media", "jpeg-datetime-original.jpg"), path.join(camera, "IMG_0002.JPG"));
  fs.copyFileSync(path.join(fixtures, "media", "mov-creationdate.mov"), path.join(camera, "IMG_0003.MOV"));
  fs.mkdirSync(backup, { recursive: true });
  const address = await startPhone();
  xvfb = await startXvfb();
  environment = (theme) =>
    desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp"), extra: { USBMUXD_SOCKET_ADDRESS: address, ...theme } });
  await openWindow();
  await skipTour(session);
});

windowTearDown(60000, async () => {
  phone?.kill("SIGTERM");
  await tearDown({ session, driver, xvfb, home, root, waitMs: 20000 });
});

windowStep("a backup set in the settings receives every file of an iPhone import, and the receipt says what may go", 180000, async () => {
  await session.click(`[data-section="settings"]`);
  await session.retype(`input[aria-label="Папка резервной копии"]`, backup);
  await session.click(`button[role="switch"][aria-label="Копировать при каждом импорте"]`);
  assert.equal(await session.execute(`return document.querySelector('button[role="switch"]').getAttribute("aria-checked");`), "true");
  await screenshotAtEverySize(session, outDir, "backup-settings", "light");
  const field = await session.waitFor(
    `const input = document.querySelector('input[aria-label="Папка резервной копии"]');
     return input.scrollWidth <= input.clientWidth && input.value;`,
    { timeoutMs: 10000, what: "the backup folder fitted to its settings field" },
  );
  assert.match(field, /^\/t.*….*\/Резервная копия$/);

  await session.click(`[data-section="import"]`);
  // The folder keeps its start and its end, "…" in the middle where it does not fit, at every
  // width; the whole path is its tooltip.
  for (const [width, height] of [[980, 640], [1240, 740]]) {
    await resizeWindow(session, width, height);
    const shown = await session.waitFor(
      `const shown = document.querySelector('[data-testid="backup-note"] .fitted-path');
       return shown.scrollWidth <= shown.clientWidth && [shown.closest("p").textContent, shown.title];`,
      { timeoutMs: 10000, what: `the backup folder fitted beside «и в резервную копию» at ${width}x${height}` },
    );
    assert.match(shown[0], /^и в резервную копию: \/t.*….*\/Резервная копия$/);
    assert.equal(shown[1], backup);
  }
  await session.click(`//button[@role="radio"][.//span[normalize-space()="iPhone"]]`);
  await session.click(`//button[@role="radio"][normalize-space()="Фото"]`);
  await session.click(button("Импортировать"));
  await waitForImportStatus(session, "Импорт завершён");
  const safe = await session.waitFor(`return document.querySelector(".receipt-safe")?.textContent;`, {
    timeoutMs: 60000,
    what: "the receipt card after the import",
  });
  assert.equal(safe, "Можно удалить с телефона: 2 файла — каждый проверен в архиве и в резервной копии");
  assert.equal(await text(".receipt-keep"), "Не удаляйте: 1 файл");
  assert.equal(await text(`${RECEIPT} li`), "IMG_0003.MOV — пропущен выбором медиа");
  await screenshotAtEverySize(session, outDir, "receipt-after-iphone-import", "light");

  const inArchive = fs.readdirSync(archive, { recursive: true }).filter((file) => /IMG_000[12]\./.test(file)).sort();
  const inBackup = fs.readdirSync(backup, { recursive: true }).filter((file) => /IMG_000[12]\./.test(file)).sort();
  assert.equal(inArchive.length, 2, inArchive.join(", "));
  assert.deepEqual(inBackup, inArchive, "the backup holds what the archive got, at the same places");
});

windowStep("a photo deleted from the archive comes back from the backup through the check panel", 180000, async () => {
  const lost = fs.readdirSync(archive, { recursive: true }).find((file) => file.endsWith("IMG_0002.JPG"));
  const bytes = fs.readFileSync(path.join(archive, lost));
  fs.rmSync(path.join(archive, lost));
  await session.click(`[data-section="settings"]`);
  await session.click(button("Проверить архив"));
  await session.waitFor(`return !!document.querySelector('[data-testid="repair-actions"]');`, { timeoutMs: 60000, what: "the repair actions" });
  await screenshot("check-missing-repair-offered-light-1240x740");
  await session.click(button("Восстановить из резервной копии"));
  const said = await session.waitFor(`return document.querySelector('[data-testid="repair-result"] p')?.textContent;`, {
    timeoutMs: 60000,
    what: "the repair's result",
  });
  assert.equal(said, "Восстановлено: 1 файл. Все пропавшие и изменённые файлы снова на месте.");
  assert.deepEqual(fs.readFileSync(path.join(archive, lost)), bytes, "the photo is back whole");
  // The check runs again by itself and finds the archive whole.
  await session.waitFor(`return document.querySelector('[data-testid="verify-result"] p')?.textContent.startsWith("Архив в порядке");`, {
    timeoutMs: 60000,
    what: "the check after the repair",
  });
  await screenshot("check-repaired-light-1240x740");
});

windowStep("«Квитанция» on the history row opens the same card, in the dark theme", 180000, async () => {
  await session.close();
  driver.stop();
  await openWindow({ GTK_THEME: "Adwaita:dark" });
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  await session.click(`//button[@role="tab"][normalize-space()="История"]`);
  await session.waitFor(`return !!document.querySelector('[aria-label="История импорта"] li');`, { what: "the history" });
  await session.click(`//ul[@aria-label="История импорта"]/li[1]${button("Квитанция")}`);
  const safe = await session.waitFor(`return document.querySelector(".receipt-safe")?.textContent;`, { timeoutMs: 60000, what: "the receipt" });
  assert.equal(safe, "Можно удалить с телефона: 2 файла — каждый проверен в архиве и в резервной копии");
  await screenshotAtEverySize(session, outDir, "receipt-history", "dark");
  await session.click(`[data-section="settings"]`);
  await screenshotAtEverySize(session, outDir, "backup-settings", "dark");
});
