// The page's only way to the native shell: commands, events, file URLs and the platform
// plug-ins (folder dialog, opener, restart, updater). Everything goes through the hub that the
// shell injects as window.__SORVENA__; page tests replace it with ./mock.
import type {
  BridgeEvent,
  BridgeHub,
  DownloadEvent,
  UnlistenFn,
  UpdateInfo,
} from "./types";

export type * from "./types";

const NO_SHELL = "Приложение запущено без оболочки НОЛИКА.";

function hub(): BridgeHub | undefined {
  return typeof window === "undefined" ? undefined : window.__SORVENA__;
}

// Calls a shell command. Resolves with its value; rejects with the shell's error text.
export function invoke<T>(command: string, args: Record<string, unknown> = {}): Promise<T> {
  const current = hub();
  if (!current) return Promise.reject(NO_SHELL);
  return current.invoke(command, args) as Promise<T>;
}

// Subscribes to a shell event (from any source). Resolves with the function that ends it.
export function listen<T>(event: string, handler: (event: BridgeEvent<T>) => void): Promise<UnlistenFn> {
  const current = hub();
  if (!current) return Promise.reject(NO_SHELL);
  const id = current.listen(event, handler as (event: BridgeEvent<unknown>) => void);
  let active = true;
  return Promise.resolve(() => {
    if (!active) return;
    active = false;
    current.unlisten(id);
  });
}

// A local file path as a URL the page can use for <img> and <video>, served by the shell's
// asset protocol (which decides what may be read).
export function convertFileSrc(path: string): string {
  const base = hub()?.assetBase ?? "";
  return base + encodeURIComponent(path);
}

// A native single-folder picker with a title; the chosen folder, or null when cancelled.
export function openFolderDialog(options: { title: string }): Promise<string | null> {
  return invoke<string | null>("plugin:dialog|open_folder", { title: options.title });
}

// Shows a folder (below the home folder) in the system file manager.
export function openPath(path: string): Promise<void> {
  return invoke<null>("plugin:opener|open_path", { path }).then(() => undefined);
}

// Opens a mailto:, tel:, http:// or https:// address with the system's default application.
export function openUrl(url: string): Promise<void> {
  return invoke<null>("plugin:opener|open_url", { url }).then(() => undefined);
}

// Starts the application again (after an update has been installed).
export function relaunch(): Promise<void> {
  return invoke<null>("plugin:process|restart").then(() => undefined);
}

// Asks the release manifest for a newer version; null when this one is the latest.
export function checkUpdate(): Promise<UpdateInfo | null> {
  return invoke<UpdateInfo | null>("plugin:updater|check");
}

// Releases the update found by the last checkUpdate once the page no longer needs it.
export function closeUpdate(): Promise<void> {
  return invoke<null>("plugin:updater|close").then(() => undefined);
}

let nextChannel = 1;

// Downloads and installs the update found by the last checkUpdate, reporting "Started",
// "Progress" (per chunk) and "Finished" to onEvent.
export async function downloadAndInstall(onEvent: (event: DownloadEvent) => void): Promise<void> {
  const channel = `download-${Date.now()}-${nextChannel++}`;
  const unlisten = await listen<{ channel: string; message: DownloadEvent }>("updater-download", (event) => {
    if (event.payload.channel === channel) onEvent(event.payload.message);
  });
  try {
    await invoke<null>("plugin:updater|download_and_install", { channel });
  } finally {
    unlisten();
  }
}
