import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { App } from "../App";
import type { ImportResult } from "../bridge";
import { MOCK_ENVIRONMENT, mockShell, pendingAnswer, type BridgeMock, type PendingAnswer } from "../bridge/mock";
import { TOUR_STORAGE_KEY } from "../tour/tourStorage";
import { IPHONE_REPAIRED_TEXT } from "./IphoneRepairAction";

const ARCHIVE = MOCK_ENVIRONMENT.default_archive_path;
let bridge: BridgeMock;
let repair: PendingAnswer;

// The backend's texts for a usbmuxd that does not answer, after the run's first lines.
const LINUX_LOST =
  "Временная папка: /var/tmp/sorvena/iphone-staging/k/1\n" +
  "Служба подключения iPhone (usbmuxd) не запущена или не отвечает.\n\n" +
  "В приложении нажмите «Восстановить iPhone», введите пароль администратора, потом отключите и снова подключите iPhone, разблокируйте его и повторите импорт.\n\n" +
  "Технические детали:\nНе удалось скачать файлы с iPhone.\nPLIMBER_USBMUXD_UNAVAILABLE";
const MACOS_LOST =
  "macOS временно потеряла службу подключения iPhone.\n\nВ приложении нажмите «Восстановить iPhone», ...\n\nТехнические детали:\nstatus=-402653085";

async function openIphoneSource() {
  repair = pendingAnswer();
  bridge = mockShell({
    start_import: () => null,
    repair_iphone_connection: repair.handler,
  });
  render(<App />);
  await screen.findByTitle(ARCHIVE);
  fireEvent.click(screen.getByRole("radio", { name: /iPhone/ }));
}

// One run that ends with `result`, the history and staging reloads of its end included.
async function failRun(result: Partial<ImportResult>) {
  await act(async () => fireEvent.click(screen.getByRole("button", { name: "Импортировать" })));
  await act(async () =>
    bridge.emit("import-finished", { result: { success: false, code: 1, stdout: "", stderr: "", stopped: false, ...result } }),
  );
}
const notice = () => screen.queryByRole("group", { name: "Подключение iPhone" });
const setupPanel = () => within(screen.getByRole("region", { name: "Настройки импорта" }));
const repairCalls = () => bridge.calls.filter((call) => call.command === "repair_iphone_connection");

beforeEach(() => localStorage.setItem(TOUR_STORAGE_KEY, "done"));
afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe("«Восстановить iPhone»", () => {
  it.each([
    ["Linux's text on standard output", { stdout: LINUX_LOST }, true],
    ["macOS's text on standard error", { stderr: MACOS_LOST }, true],
    ["the paragraph quoted inside another line", { stdout: "Ошибка: Служба подключения iPhone (usbmuxd) не запущена или не отвечает." }, false],
    ["another failure", { stdout: "Не удалось скачать файлы с iPhone." }, false],
    ["a success", { success: true, code: 0, stdout: LINUX_LOST }, false],
  ])("is offered over the log after %s", async (_name, result, offered) => {
    await openIphoneSource();
    await failRun(result);
    expect(notice() !== null).toBe(offered);
    // The source panel's quiet action stands in for the notice, never beside it.
    expect(setupPanel().queryAllByRole("button", { name: "Восстановить iPhone" })).toHaveLength(offered ? 0 : 1);
    expect(screen.getAllByRole("button", { name: "Восстановить iPhone" })).toHaveLength(1);
  });

  it("belongs to the iPhone source only, and goes away when the next run starts", async () => {
    await openIphoneSource();
    await failRun({ stdout: LINUX_LOST });
    fireEvent.click(screen.getByRole("radio", { name: /Android/ }));
    expect(screen.queryByRole("button", { name: "Восстановить iPhone" })).toBeNull();
    fireEvent.click(screen.getByRole("radio", { name: /iPhone/ }));
    expect(notice()).not.toBeNull();

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Импортировать" })));
    expect(notice()).toBeNull();
    // Restarting the service would break the running import.
    expect((screen.getByRole("button", { name: "Восстановить iPhone" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("waits for the password busy and disabled, then tells the user to reconnect the phone", async () => {
    await openIphoneSource();
    await failRun({ stdout: LINUX_LOST });
    fireEvent.click(within(notice()!).getByRole("button", { name: "Восстановить iPhone" }));
    const busy = screen.getByRole("button", { name: "Восстанавливаю..." }) as HTMLButtonElement;
    expect(busy.disabled).toBe(true);
    expect(screen.getByRole("status").textContent).toBe("Введите пароль администратора в окне системы.");
    fireEvent.click(busy);
    expect(repairCalls()).toEqual([{ command: "repair_iphone_connection", args: {} }]);

    await act(async () => repair.resolve("Служба подключения iPhone перезапущена.\n\nТеперь отключите кабель..."));
    expect(screen.getByRole("status").textContent).toBe(IPHONE_REPAIRED_TEXT);
    expect((screen.getByRole("button", { name: "Восстановить iPhone" }) as HTMLButtonElement).disabled).toBe(false);
  });

  it("shows the backend's failure text as it came, and can be tried again from the source panel", async () => {
    await openIphoneSource();
    fireEvent.click(setupPanel().getByRole("button", { name: "Восстановить iPhone" }));
    const cancelled = "Не удалось восстановить подключение iPhone.\n\nError executing command as another user: Request dismissed";
    await act(async () => repair.reject(cancelled));
    expect(setupPanel().getByRole("alert").textContent).toBe(cancelled);

    fireEvent.click(setupPanel().getByRole("button", { name: "Восстановить iPhone" }));
    await waitFor(() => expect(setupPanel().queryByRole("alert")).toBeNull());
    expect(repairCalls()).toHaveLength(2);
  });
});
