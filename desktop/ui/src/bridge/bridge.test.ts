import { afterEach, describe, expect, it } from "vitest";

import {
  convertFileSrc,
  downloadAndInstall,
  invoke,
  listen,
  openFolderDialog,
  openPath,
  type DownloadEvent,
} from "./index";
import { MOCK_ASSET_BASE, mockBridge, type BridgeMock } from "./mock";

let bridge: BridgeMock | undefined;

afterEach(() => bridge?.uninstall());

describe("invoke", () => {
  it("resolves with the value and passes the named arguments", async () => {
    bridge = mockBridge({ load_history: (args) => `history of ${String(args.archivePath)}` });
    await expect(invoke("load_history", { archivePath: "/home/u/Архив" })).resolves.toBe("history of /home/u/Архив");
    expect(bridge.calls).toEqual([{ command: "load_history", args: { archivePath: "/home/u/Архив" } }]);
  });

  it("rejects with the shell's error text itself", async () => {
    bridge = mockBridge({
      start_import: () => {
        throw "Не удалось найти backend приложения.";
      },
    });
    await expect(invoke("start_import", {})).rejects.toBe("Не удалось найти backend приложения.");
  });

  it("rejects in Russian when the page runs outside the shell", async () => {
    await expect(invoke("app_environment")).rejects.toMatch(/без оболочки/);
  });
});

describe("listen", () => {
  it("delivers payloads to every listener until each one unlistens", async () => {
    bridge = mockBridge();
    const first: string[] = [];
    const second: string[] = [];
    const stopFirst = await listen<{ line: string }>("import-log", (e) => first.push(e.payload.line));
    await listen<{ line: string }>("import-log", (e) => second.push(e.payload.line));
    await listen("import-finished", () => first.push("wrong event"));

    bridge.emit("import-log", { stream: "stdout", line: "a" });
    stopFirst();
    stopFirst();  // a second call changes nothing
    bridge.emit("import-log", { stream: "stdout", line: "" });

    expect(first).toEqual(["a"]);
    expect(second).toEqual(["a", ""]);
    expect(bridge.listenerCount("import-log")).toBe(1);
  });
});

describe("convertFileSrc", () => {
  it.each([
    ["/home/u/Pictures/a.jpg", "%2Fhome%2Fu%2FPictures%2Fa.jpg"],
    ["/home/u/Сорвена/2024/Май/x y.mov", "%2Fhome%2Fu%2F%D0%A1%D0%BE%D1%80%D0%B2%D0%B5%D0%BD%D0%B0%2F2024%2F%D0%9C%D0%B0%D0%B9%2Fx%20y.mov"],
    ["/home/u/#1?.jpg", "%2Fhome%2Fu%2F%231%3F.jpg"],
    ["/home/u/100%.png", "%2Fhome%2Fu%2F100%25.png"],
  ])("keeps every character of %s inside the path", (path, encoded) => {
    bridge = mockBridge();
    const url = convertFileSrc(path);
    expect(url).toBe(MOCK_ASSET_BASE + encoded);
    expect(decodeURIComponent(new URL(url).pathname.split("/").pop() ?? "")).toBe(path);
  });
});

describe("plug-in calls", () => {
  it("asks for a folder with a title and passes the path to the opener", async () => {
    bridge = mockBridge({
      "plugin:dialog|open_folder": () => "/home/u/Фото",
      "plugin:opener|open_path": () => null,
    });
    const folder = await openFolderDialog({ title: "Выберите папку архива" });
    await openPath(folder ?? "");
    expect(bridge.calls).toEqual([
      { command: "plugin:dialog|open_folder", args: { title: "Выберите папку архива" } },
      { command: "plugin:opener|open_path", args: { path: "/home/u/Фото" } },
    ]);
  });

  it("reports only its own download's progress and stops listening at the end", async () => {
    bridge = mockBridge();
    const seen: DownloadEvent[] = [];
    bridge.handle("plugin:updater|download_and_install", (args) => {
      const channel = String(args.channel);
      bridge!.emit("updater-download", { channel: "another", message: { event: "Finished" } });
      bridge!.emit("updater-download", { channel, message: { event: "Started", data: { contentLength: 10 } } });
      bridge!.emit("updater-download", { channel, message: { event: "Progress", data: { chunkLength: 10 } } });
      bridge!.emit("updater-download", { channel, message: { event: "Finished" } });
      return null;
    });
    await downloadAndInstall((event) => seen.push(event));
    expect(seen.map((event) => event.event)).toEqual(["Started", "Progress", "Finished"]);
    expect(bridge.listenerCount("updater-download")).toBe(0);
  });

  it("stops listening when the download fails", async () => {
    bridge = mockBridge({
      "plugin:updater|download_and_install": () => {
        throw "Подпись обновления не совпадает.";
      },
    });
    await expect(downloadAndInstall(() => {})).rejects.toBe("Подпись обновления не совпадает.");
    expect(bridge.listenerCount("updater-download")).toBe(0);
  });
});
