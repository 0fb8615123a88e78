// A stand-in for the shell's hub, for the page's own tests: commands answered by handlers
// (a value, a promise, or a thrown error text), events sent with emit(), every call recorded.
import type { BridgeEvent, BridgeHub } from "./types";

export type MockHandler = (args: Record<string, unknown>) => unknown;

export interface MockCall {
  command: string;
  args: Record<string, unknown>;
}

export interface BridgeMock {
  calls: MockCall[];
  // Sends an event to the page's listeners, as the shell does.
  emit(event: string, payload: unknown): void;
  // Replaces or adds a command handler.
  handle(command: string, handler: MockHandler): void;
  listenerCount(event: string): number;
  uninstall(): void;
}

export const MOCK_ASSET_BASE = "http://127.0.0.1:1/token/";

export function mockBridge(handlers: Record<string, MockHandler> = {}): BridgeMock {
  const table = new Map(Object.entries(handlers));
  const listeners = new Map<number, { event: string; handler: (event: BridgeEvent<unknown>) => void }>();
  const calls: MockCall[] = [];
  let nextId = 1;

  const hub: BridgeHub = {
    assetBase: MOCK_ASSET_BASE,
    invoke(command, args = {}) {
      calls.push({ command, args });
      const handler = table.get(command);
      if (!handler) return Promise.reject(`Неизвестная команда: ${command}.`);
      try {
        return Promise.resolve(handler(args));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    listen(event, handler) {
      const id = nextId++;
      listeners.set(id, { event, handler });
      return id;
    },
    unlisten(id) {
      listeners.delete(id);
    },
    emit(event, payload) {
      for (const [id, entry] of Array.from(listeners.entries())) {
        if (entry.event === event) entry.handler({ event, id, payload });
      }
    },
  };
  window.__SORVENA__ = hub;

  return {
    calls,
    emit: (event, payload) => hub.emit(event, payload),
    handle: (command, handler) => void table.set(command, handler),
    listenerCount: (event) => Array.from(listeners.values()).filter((entry) => entry.event === event).length,
    uninstall: () => {
      delete window.__SORVENA__;
    },
  };
}

// What the stand-in shell answers the whole page with at its start: the program's name and
// default archive folder, an empty history and no staging folders; and, as the page asks them
// later, every source folder importable, nothing to clear, no file known to the journal and
// every backup folder usable.
export const MOCK_ENVIRONMENT = { app_name: "НОЛИКА", default_archive_path: "/home/анна/Pictures/Сорвена" };

// A hub for tests of the whole page: the start's answers above, then `handlers`, which add
// commands or replace those answers.
export function mockShell(handlers: Record<string, MockHandler> = {}): BridgeMock {
  return mockBridge({
    app_environment: () => MOCK_ENVIRONMENT,
    load_history: () => "[]\n",
    list_temp_staging: () => [],
    check_source_folder: () => null,
    clear_staging: () => "Временные файлы удалены.",
    file_info: () => "null\n",
    check_backup_folder: () => null,
    ...handlers,
  });
}

// A command whose answer the test gives later, after looking at the page in between: every call
// waits until resolve or reject settles it.
export interface PendingAnswer {
  handler: MockHandler;
  resolve(value: unknown): void;
  reject(error: unknown): void;
}

export function pendingAnswer(): PendingAnswer {
  const waiting: { resolve(value: unknown): void; reject(error: unknown): void }[] = [];
  return {
    handler: () => new Promise((resolve, reject) => void waiting.push({ resolve, reject })),
    resolve: (value) => waiting.splice(0).forEach((call) => call.resolve(value)),
    reject: (error) => waiting.splice(0).forEach((call) => call.reject(error)),
  };
}
