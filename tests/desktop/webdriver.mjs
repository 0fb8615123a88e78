// A small WebDriver client for the window's end-to-end tests: starts a private Xvfb display and
// WebKitWebDriver, opens sessions on sorvena-desktop (started with --automation) and runs
// scripts in its page. Node's built-in fetch only; no browser is downloaded.
import { spawn } from "node:child_process";
import fs from "node:fs";
import { createServer } from "node:net";
import os from "node:os";
import path from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { after, before, test } from "node:test";

// How long one WebDriver call may take before it counts as stuck: opening a session starts the
// whole program, which on a loaded machine takes a while; anything else answers in seconds.
const REQUEST_LIMIT_MS = 60000;
const SESSION_LIMIT_MS = 120000;

// A window test's step: a node:test test with its own time limit, so a stuck step fails with its
// name and the time it had instead of hanging the file until CTest stops it.
export function windowStep(name, limitMs, body) {
  return test(name, { timeout: limitMs }, body);
}

// The file's start and end, limited like the steps.
export function windowSetUp(limitMs, body) {
  return before(body, { timeout: limitMs });
}

export function windowTearDown(limitMs, body) {
  return after(body, { timeout: limitMs });
}

// The XPath of a button by its visible text.
export const button = (text) => `//button[normalize-space()="${text}"]`;

// WebDriver's codes of the keys the tests press.
export const KEY = {
  control: "\uE009",
  release: "\uE000",
  backspace: "\uE003",
  enter: "\uE007",
  escape: "\uE00C",
  left: "\uE012",
  up: "\uE013",
  right: "\uE014",
  down: "\uE015",
};

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.unref();
    server.on("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

// Xvfb picks a free display itself and writes its number to the descriptor we give it.
export async function startXvfb() {
  const child = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "2000x1200x24", "-nolisten", "tcp"], {
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let errors = "";
  child.stderr.on("data", (chunk) => (errors += chunk));
  const display = await new Promise((resolve, reject) => {
    let text = "";
    child.stdio[3].on("data", (chunk) => {
      text += chunk;
      if (text.includes("\n")) resolve(`:${text.trim()}`);
    });
    child.on("exit", (code) => reject(new Error(`Xvfb ended (${code}): ${errors}`)));
  });
  return { display, stop: () => child.kill("SIGTERM") };
}

// What a window test file starts from: the program and the fixtures the build names, where its
// screenshots go, and a fresh folder of its own (canonical, so paths built from it are what the
// window answers) with the window's HOME, the default archive folder in it and, when named, a
// source folder.
export function testFolders(prefix, sourceName) {
  const root = fs.realpathSync(fs.mkdtempSync(path.join(os.tmpdir(), prefix)));
  const home = path.join(root, "home");
  return {
    binary: process.env.SORVENA_DESKTOP,
    fixtures: process.env.NOLIKA_FIXTURES_DIR,
    outDir: process.env.NOLIKA_E2E_OUT ?? os.tmpdir(),
    root,
    home,
    archive: path.join(home, "Pictures", "Сорвена"),
    source: sourceName && path.join(home, sourceName),
  };
}

// The environment of a window under test: its own display, home, XDG folders and temporary
// folder (created), plus the sanitizer settings of the build.
export function desktopEnvironment({ display, home, tmp, extra = {} }) {
  const env = {
    PATH: process.env.PATH,
    DISPLAY: display,
    HOME: home,
    XDG_DATA_HOME: path.join(home, ".local", "share"),
    XDG_CACHE_HOME: path.join(home, ".cache"),
    XDG_CONFIG_HOME: path.join(home, ".config"),
    TMPDIR: tmp,
    GDK_BACKEND: "x11",
    NO_AT_BRIDGE: "1",
    LANG: "C.UTF-8",
    ...extra,
  };
  for (const name of ["ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"]) {
    if (process.env[name]) env[name] = process.env[name];
  }
  fs.mkdirSync(tmp, { recursive: true });
  return env;
}

export async function startDriver(env) {
  const port = await freePort();
  const child = spawn("WebKitWebDriver", [`--port=${port}`, "--host=127.0.0.1"], {
    env,
    stdio: ["ignore", "pipe", "pipe"],
  });
  let output = "";
  child.stdout.on("data", (chunk) => (output += chunk));
  child.stderr.on("data", (chunk) => (output += chunk));
  const base = `http://127.0.0.1:${port}`;
  const deadline = Date.now() + 30000;
  for (;;) {
    try {
      const status = await fetch(`${base}/status`, { signal: AbortSignal.timeout(5000) });
      if (status.ok) break;
    } catch {
      // not listening yet
    }
    if (child.exitCode !== null) throw new Error(`WebKitWebDriver ended: ${output}`);
    if (Date.now() > deadline) throw new Error(`WebKitWebDriver did not listen within 30 s: ${output}`);
    await sleep(100);
  }
  return {
    base,
    output: () => output,
    stop: () => child.kill("SIGTERM"),
  };
}

// One WebDriver call, bounded: a call that does not answer in time fails naming itself.
async function request(method, url, body, limitMs = REQUEST_LIMIT_MS) {
  const what = `WebDriver ${method} ${new URL(url).pathname.replace(/^\/session\/[^/]+/, "/session")}`;
  let response;
  let answer;
  try {
    response = await fetch(url, {
      method,
      headers: body === undefined ? {} : { "Content-Type": "application/json; charset=utf-8" },
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(limitMs),
    });
    answer = await response.json();
  } catch (error) {
    if (error?.name === "TimeoutError") throw new Error(`${what} did not answer within ${limitMs / 1000} s`);
    throw new Error(`${what}: ${error?.message ?? error}`);
  }
  if (!response.ok) {
    const { error, message } = answer.value ?? {};
    throw new Error(`WebDriver ${method} ${url}: ${error}: ${message}`);
  }
  return answer.value;
}

export class Session {
  static async open(driver, binary, args = ["--automation"]) {
    const value = await request(
      "POST",
      `${driver.base}/session`,
      { capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args } } } },
      SESSION_LIMIT_MS,
    );
    return new Session(driver, value.sessionId, value.capabilities);
  }

  constructor(driver, id, capabilities) {
    this.url = `${driver.base}/session/${id}`;
    this.capabilities = capabilities;
  }

  // Runs a function body in the page; `arguments` holds args.
  execute(script, ...args) {
    return request("POST", `${this.url}/execute/sync`, { script, args });
  }

  // Runs a function body whose last argument is the callback that delivers its result.
  executeAsync(script, ...args) {
    return request("POST", `${this.url}/execute/async`, { script, args });
  }

  // Calls a shell command through the page's bridge hub; gives {ok, value, keys} (keys: the
  // value's keys in the order the page received them) or {ok: false, error}.
  invoke(command, args) {
    return this.executeAsync(
      `const [command, args, done] = arguments;
       window.__SORVENA__.invoke(command, args).then(
         (value) => done({ ok: true, value,
                           keys: value && typeof value === "object" && !Array.isArray(value) ? Object.keys(value) : null }),
         (error) => done({ ok: false, error: String(error) }));`,
      command,
      args,
    );
  }

  // On a time-out, `explain` (a script) says what the page showed instead, for the message.
  async waitFor(script, { timeoutMs = 30000, what = script, explain = null } = {}, ...args) {
    const deadline = Date.now() + timeoutMs;
    for (;;) {
      const value = await this.execute(script, ...args).catch((error) => {
        throw new Error(`while waiting for ${what}: ${error.message}`);
      });
      if (value) return value;
      if (Date.now() > deadline) {
        const seen = explain ? await this.execute(explain).catch((error) => `(unreadable: ${error.message})`) : null;
        throw new Error(`timed out waiting for: ${what}${seen === null ? "" : `; the page showed: ${JSON.stringify(seen)}`}`);
      }
      await sleep(100);
    }
  }

  // The first element that matches a selector, as a WebDriver element id. A selector that
  // starts with "//" is XPath (to find a button by its text), anything else CSS.
  async find(selector) {
    const using = selector.startsWith("//") ? "xpath" : "css selector";
    const value = await request("POST", `${this.url}/element`, { using, value: selector });
    return Object.values(value)[0];
  }

  // Real pointer and key input, as a user gives it.
  async click(selector) {
    return request("POST", `${this.url}/element/${await this.find(selector)}/click`, {});
  }

  async clear(selector) {
    return request("POST", `${this.url}/element/${await this.find(selector)}/clear`, {});
  }

  // Presses and releases one key wherever the focus is (WebDriver's key codes, or a character).
  pressKey(key) {
    return request("POST", `${this.url}/actions`, {
      actions: [{ type: "key", id: "keyboard", actions: [{ type: "keyDown", value: key }, { type: "keyUp", value: key }] }],
    });
  }

  async type(selector, text) {
    return request("POST", `${this.url}/element/${await this.find(selector)}/value`, { text });
  }

  // Replaces a field's text the way a user does: select all, delete, type.
  async retype(selector, text) {
    await this.click(selector);
    await this.type(selector, `${KEY.control}a${KEY.release}${KEY.backspace}`);
    if (text) await this.type(selector, text);
  }

  navigate(url) {
    return request("POST", `${this.url}/url`, { url });
  }

  screenshot() {
    return request("GET", `${this.url}/screenshot`);
  }

  windowRect() {
    return request("GET", `${this.url}/window/rect`);
  }

  setWindowRect(rect) {
    return request("POST", `${this.url}/window/rect`, rect);
  }

  closeWindow() {
    return request("DELETE", `${this.url}/window`);
  }

  async close() {
    try {
      await request("DELETE", this.url);
    } catch {
      // the browser may be gone already
    }
  }
}

// Ends a test file's window, driver and display, and removes its folder once nothing started
// with its HOME runs any more (the web view's helper processes, a backend still at work, as they
// write into it).
export async function tearDown({ session, driver, xvfb, home, root, waitMs = 10000 }) {
  await session?.close();
  driver?.stop();
  const deadline = Date.now() + waitMs;
  const graceEnd = Date.now() + Math.min(3000, waitMs / 2);
  while (runningUnder(home, null) && Date.now() < graceEnd) await sleep(100);
  // What is left (a backend a failed step left importing) is ours to end: the window is gone.
  stopProgramsUnder(home);
  while (runningUnder(home, null) && Date.now() < deadline) await sleep(100);
  xvfb?.stop();
  fs.rmSync(root, { recursive: true, force: true, maxRetries: 5, retryDelay: 200 });
}

// The processes started with this HOME (ours: the test made the folder), program null: any.
function processesUnder(home, program) {
  const real = program && fs.realpathSync(program);
  const found = [];
  for (const pid of fs.readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      if (real && fs.readlinkSync(`/proc/${pid}/exe`) !== real) continue;
      const env = fs.readFileSync(`/proc/${pid}/environ`, "latin1").split("\0");
      if (env.includes(`HOME=${home}`)) found.push(Number(pid));
    } catch {
      // gone or not ours to read
    }
  }
  return found;
}

// Whether a program started with this HOME is still alive; program null: any program.
export function runningUnder(home, program) {
  return processesUnder(home, program).length > 0;
}

// Sends SIGTERM to every process of this test's HOME that is left after the window closed (a
// long import the window started), each by its own pid.
function stopProgramsUnder(home) {
  for (const pid of processesUnder(home, null)) {
    try {
      process.kill(pid, "SIGTERM");
    } catch {
      // gone meanwhile
    }
  }
}

// Saves a screenshot as <dir>/<name>.png once the page has painted (two frames, then settleMs).
export async function saveScreenshot(session, dir, name, settleMs = 250) {
  await session.executeAsync(`const done = arguments[0];
    requestAnimationFrame(() => requestAnimationFrame(() => setTimeout(done, ${settleMs})));`);
  fs.mkdirSync(dir, { recursive: true });
  const png = Buffer.from(await session.screenshot(), "base64");
  fs.writeFileSync(path.join(dir, `${name}.png`), png);
  return png;
}
