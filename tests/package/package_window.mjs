// The window of the unpacked Debian package under a private Xvfb display: the program reached
// through its /usr/bin link opens, shows the compiled-in page, and runs the packaged backend
// (the history of the import that package_test.sh made). Keeps a screenshot as package-window.png.
// Environment: SORVENA_DESKTOP (the unpacked usr/bin/sorvena-desktop), NOLIKA_HOME, NOLIKA_ARCHIVE,
// NOLIKA_E2E_OUT.
import { after, before, test } from "node:test";
import assert from "node:assert/strict";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";

import {
  desktopEnvironment,
  runningUnder,
  saveScreenshot,
  Session,
  startDriver,
  startXvfb,
} from "../desktop/webdriver.mjs";

const binary = process.env.SORVENA_DESKTOP;
const home = process.env.NOLIKA_HOME;
const archive = process.env.NOLIKA_ARCHIVE;

let xvfb;
let driver;
let session;

before(async () => {
  xvfb = await startXvfb();
  driver = await startDriver(
    desktopEnvironment({ display: xvfb.display, home, tmp: path.join(home, "tmp") }),
  );
  session = await Session.open(driver, binary);
  await session.waitFor(`return !!window.__SORVENA__ && document.readyState === "complete";`, {
    what: "the page and its bridge",
  });
});

after(async () => {
  await session?.close();
  driver?.stop();
  // The web view's helper processes write into HOME until they are gone.
  const deadline = Date.now() + 10000;
  while (runningUnder(home, null) && Date.now() < deadline) await sleep(100);
  xvfb?.stop();
});

test("the packaged program opens its window with the compiled-in page", async () => {
  assert.equal(await session.execute(`return location.href;`), "sorvena://localhost/index.html");
  const rect = await session.windowRect();
  assert.deepEqual([rect.width, rect.height], [1240, 740]);
  await saveScreenshot(session, process.env.NOLIKA_E2E_OUT, "package-window", 300);
});

test("the packaged window finds the packaged backend", async () => {
  const history = await session.invoke("load_history", { archivePath: archive });
  assert.equal(history.ok, true, history.error);
  const sessions = JSON.parse(history.value);
  assert.equal(sessions.length, 1);
  assert.equal(sessions[0].imported, 2);
});
