// End-to-end test of «Восстановить iPhone» in the real window under a private Xvfb display,
// driven through WebKitWebDriver: an iPhone import through the real backend and its AFC helper
// finds no usbmuxd (USBMUXD_SOCKET_ADDRESS names a socket that does not exist), the import screen
// offers the repair, and pressing it runs "plimber-backend iphone-repair" to its end, whose
// administrator prompt is played by the stand-in pkexec first on PATH. Screenshots go to
// NOLIKA_E2E_OUT for people to look at. Environment: SORVENA_DESKTOP (the program),
// NOLIKA_E2E_OUT.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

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
import { skipTour, waitForImportStatus } from "./page_steps.mjs";

const folders = testFolders("sorvena-repair-e2e-");
const { binary, root, home } = folders;
const outDir = path.join(folders.outDir, "screenshots");
const standIn = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../helpers/devices/fake-tool");

const fakeBin = path.join(root, "bin");
const standInLog = path.join(root, "pkexec.log");
const usbBus = path.join(root, "usb-devices");

let xvfb;
let driver;
let session;
let environment;

const NOTICE = `[role="group"][aria-label="Подключение iPhone"]`;
const screenshot = (name) => saveScreenshot(session, outDir, name);

async function openWindow() {
  session = await Session.open(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen",
  });
}

// An iPhone import from the iPhone source, to its failure.
async function failingIphoneImport() {
  await session.click(button("Импортировать"));
  await waitForImportStatus(session, "Импорт остановился с ошибкой");
}

windowSetUp(180000, async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(fakeBin, { recursive: true });
  fs.symlinkSync(standIn, path.join(fakeBin, "pkexec"));
  // An iPhone on the USB bus: without one, a silent usbmuxd only means no iPhone is plugged in.
  fs.mkdirSync(path.join(usbBus, "1-1"), { recursive: true });
  fs.writeFileSync(path.join(usbBus, "1-1", "idVendor"), "05ac\n");
  xvfb = await startXvfb();
  environment = (theme = {}) => {
    const extra = {
      PATH: `${fakeBin}:${process.env.PATH}`,
      USBMUXD_SOCKET_ADDRESS: `UNIX:${path.join(root, "no-usbmuxd")}`,
      PLIMBER_TEST_SYSFS_USB: usbBus,
      STANDIN_LOG: standInLog,
      ...theme,
    };
    return desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp"), extra });
  };
  driver = await startDriver(environment());
  await openWindow();
  await skipTour(session);
  await session.setWindowRect({ width: 1240, height: 740 });
});

windowTearDown(60000, () => tearDown({ session, driver, xvfb, home, root, waitMs: 20000 }));

windowStep("an iPhone import that finds no usbmuxd offers «Восстановить iPhone», which restarts the service", 180000, async () => {
  await session.click(`//button[@role="radio"][.//span[normalize-space()="iPhone"]]`);
  // Before any failure the repair is the iPhone source's quiet action.
  const quiet = `//section[@aria-label="Настройки импорта"]${button("Восстановить iPhone")}`;
  assert.ok(await session.find(quiet), "the quiet action of the iPhone source");
  await screenshot("iphone-source-light-1240x740");
  await failingIphoneImport();
  const logged = await session.execute(`return Array.from(document.querySelectorAll('[data-testid="import-log"] li'), (li) => li.textContent);`);
  // The log says what happened once; the technical rest is folded in the notice.
  const lost = logged.filter((line) => line === "Служба подключения iPhone (usbmuxd) не запущена или не отвечает.");
  assert.equal(lost.length, 1, logged.join("\n"));
  assert.equal(new Set(logged).size, logged.length, `a line said twice:\n${logged.join("\n")}`);
  assert.ok(!logged.some((line) => /PLIMBER_USBMUXD_UNAVAILABLE|Код:|Команда:/.test(line)), logged.join("\n"));
  const details = await session.execute(`return document.querySelector(arguments[0] + " details pre")?.textContent ?? "";`, NOTICE);
  assert.match(details, /PLIMBER_USBMUXD_UNAVAILABLE/);
  assert.ok(await session.execute(`return !!document.querySelector(arguments[0]);`, NOTICE), "the notice over the log");
  assert.equal(await session.execute(`return document.querySelectorAll("button.repair-button").length;`), 1, "one repair button");
  await screenshot("iphone-repair-offered-light-1240x740");

  await session.click(`${NOTICE} button`);
  const said = await session.waitFor(
    `const text = document.querySelector(arguments[0] + ' [role="status"]')?.textContent ?? "";
     return text.startsWith("Служба подключения перезапущена.") && text;`,
    { timeoutMs: 60000, what: "the repair's outcome" },
    NOTICE,
  );
  assert.equal(said, "Служба подключения перезапущена. Отключите и снова подключите iPhone, разблокируйте его и повторите импорт.");
  assert.equal(fs.readFileSync(standInLog, "utf8"), "pkexec [systemctl] [restart] [usbmuxd]\n");
  await screenshot("iphone-repair-done-light-1240x740");
});

windowStep("the notice in the dark theme at the smallest window size", 180000, async () => {
  await session.close();
  driver.stop();
  driver = await startDriver(environment({ GTK_THEME: "Adwaita:dark" }));
  await openWindow();
  assert.equal(await session.execute(`return matchMedia("(prefers-color-scheme: dark)").matches;`), true);
  await session.setWindowRect({ width: 980, height: 640 });
  await session.click(`//button[@role="radio"][.//span[normalize-space()="iPhone"]]`);
  await failingIphoneImport();
  assert.ok(await session.execute(`return !!document.querySelector(arguments[0]);`, NOTICE), "the notice over the log");
  await screenshot("iphone-repair-offered-dark-980x640");
});
