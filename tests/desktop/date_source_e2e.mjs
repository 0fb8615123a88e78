// End-to-end test of where a date came from, in the real window under a private Xvfb display:
// a WhatsApp image without any metadata, imported through the window, lies on the day its name
// gives, and the viewer and the inspector say "Дата из имени файла" (the journal's answer through
// the shell's file_info); a photo copied into the archive by hand is dated by its folder.
// Environment: SORVENA_DESKTOP, NOLIKA_FIXTURES_DIR, NOLIKA_E2E_OUT (where screenshots are kept).
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";

import {
  desktopEnvironment,
  saveScreenshot,
  startDriver,
  startXvfb,
  tearDown,
  testFolders,
  windowSetUp,
  windowStep,
  windowTearDown,
} from "./webdriver.mjs";
import { folderImportRequest, openSessionWithoutTour } from "./page_steps.mjs";

const { binary, fixtures, outDir, root, home, archive, source } = testFolders("sorvena-date-source-e2e-", "WhatsApp Images");
const WHATSAPP = "IMG-20190512-WA0003.jpg";

let xvfb;
let driver;
let session;

windowSetUp(180000, async () => {
  assert.ok(binary && fs.existsSync(binary), `SORVENA_DESKTOP must name the built program (${binary})`);
  fs.mkdirSync(source, { recursive: true });
  fs.copyFileSync(path.join(fixtures, "media", "jpeg-no-date.jpg"), path.join(source, WHATSAPP));
  xvfb = await startXvfb();
  driver = await startDriver(desktopEnvironment({ display: xvfb.display, home, tmp: path.join(root, "tmp") }));
  session = await openSessionWithoutTour(driver, binary);
  await session.waitFor(`return document.readyState === "complete" && !!document.querySelector('[data-testid="archive-path"]');`, {
    what: "the import screen without the tour",
  });
});

windowTearDown(60000, () => tearDown({ session, driver, xvfb, home, root }));

// Opens a tile by its file name and waits for the viewer's date source.
async function dateSourceOf(name) {
  await session.execute(
    `Array.from(document.querySelectorAll(".media-tile")).find((tile) => tile.getAttribute("aria-label") === arguments[0]).click();`,
    name,
  );
  const said = await session.waitFor(
    `const viewer = document.querySelector('[data-testid="viewer-date-source"]')?.textContent;
     const inspector = document.querySelector('[data-testid="inspector-date-source"]')?.textContent;
     return viewer && inspector && [viewer, inspector];`,
    { timeoutMs: 30000, what: `the date source of ${name}` },
  );
  return said;
}

windowStep("a WhatsApp image lies on its name's day, and the viewer and the inspector say the name dated it", 180000, async () => {
  await session.execute(
    `window.__finished = null;
     window.__SORVENA__.listen("import-finished", (e) => { window.__finished = e.payload.result; });`,
  );
  assert.equal((await session.invoke("start_import", { request: folderImportRequest(source, archive) })).ok, true);
  const result = await session.waitFor(`return window.__finished;`, { timeoutMs: 60000, what: "import-finished" });
  assert.equal(result.success, true, result.stderr);
  assert.ok(fs.existsSync(path.join(archive, "2019", "Май", "2019-05-12", WHATSAPP)), "on the day of its name");

  // A photo the journal does not know, copied in by hand.
  fs.copyFileSync(path.join(fixtures, "media", "jpeg-no-date.jpg"), path.join(archive, "2019", "Май", "2019-05-12", "скан.jpg"));
  await session.click(`[data-section="archive"]`);
  await session.waitFor(`return document.querySelectorAll(".media-tile").length === 2;`, { timeoutMs: 60000, what: "two tiles" });

  assert.deepEqual(await dateSourceOf(WHATSAPP), ["Дата из имени файла", "Дата из имени файла"]);
  await saveScreenshot(session, outDir, "viewer-date-from-name-light-1240x740", 400);
  await session.execute(`window.dispatchEvent(new KeyboardEvent("keydown", { key: "Escape" }));`);
  assert.deepEqual(await dateSourceOf("скан.jpg"), ["Дата по папке архива", "Дата по папке архива"]);
});
