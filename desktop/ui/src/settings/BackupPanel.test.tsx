import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";

import { mockBridge, pendingAnswer, type BridgeMock } from "../bridge/mock";
import { BackupPanel } from "./BackupPanel";
import { importBackupFolder, loadBackupSettings } from "./backupSettings";
import { RepairActions, type RepairAnswer } from "./RepairActions";

const ARCHIVE = "/home/анна/Pictures/Сорвена";
const BACKUP = "/media/анна/Копия";
const WAIT = { timeout: 5000 };
let bridge: BridgeMock;

beforeEach(() => window.localStorage.clear());
afterEach(() => {
  cleanup();
  bridge.uninstall();
});

const calls = (command: string) => bridge.calls.filter((call) => call.command === command);

describe("Резервная копия", () => {
  it("a chosen folder with the switch on makes every import copy there too, and off again stops it", async () => {
    bridge = mockBridge({ "plugin:dialog|open_folder": () => BACKUP });
    render(<BackupPanel archivePath={ARCHIVE} busy={false} />);
    const toggle = screen.getByRole("switch", { name: "Копировать при каждом импорте" });
    expect((toggle as HTMLButtonElement).disabled).toBe(true);  // no folder yet
    fireEvent.click(screen.getByRole("button", { name: "Выбрать…" }));
    await waitFor(() => expect((screen.getByLabelText("Папка резервной копии") as HTMLInputElement).value).toBe(BACKUP), WAIT);
    expect(importBackupFolder(loadBackupSettings())).toBe("");
    fireEvent.click(toggle);
    expect(toggle.getAttribute("aria-checked")).toBe("true");
    expect(importBackupFolder(loadBackupSettings())).toBe(BACKUP);
    fireEvent.click(toggle);
    expect(importBackupFolder(loadBackupSettings())).toBe("");
  });

  it("updates with progress, then shows the summary and the time of the update", async () => {
    const answer = pendingAnswer();
    bridge = mockBridge({ check_backup_folder: () => null, update_backup: answer.handler });
    window.localStorage.setItem("nolika:backup:v1", JSON.stringify({ folder: BACKUP, everyImport: false, lastUpdate: null }));
    render(<BackupPanel archivePath={ARCHIVE} busy={false} />);
    expect(screen.getByTestId("backup-status").textContent).toBe("Ещё не обновлялась");
    fireEvent.click(screen.getByRole("button", { name: "Обновить резервную копию" }));
    await waitFor(() => expect(calls("update_backup")).toHaveLength(1), WAIT);
    expect(calls("update_backup")[0].args).toEqual({ archivePath: ARCHIVE, backupPath: BACKUP });
    act(() => bridge.emit("backup-progress", { done: 3, total: 8, line: "Резервная копия: 3/8 файлов" }));
    expect(screen.getByTestId("backup-status").textContent).toBe("Скопировано 3 из 8 файлов");
    expect(screen.getByRole("progressbar", { name: "Прогресс резервного копирования" }).getAttribute("aria-valuenow")).toBe("38");
    act(() => answer.resolve({ complete: true, summary: "Итог резервного копирования\n  скопировано: 8 (2 МБ)" }));
    await waitFor(() => expect(screen.getByTestId("backup-result").textContent).toContain("скопировано: 8"), WAIT);
    expect(screen.getByTestId("backup-status").textContent).toMatch(/^Последнее обновление: /);
    expect(loadBackupSettings().lastUpdate).not.toBeNull();
  });

  it("a drive that is not plugged in is said before anything runs", async () => {
    const refusal = `Резервная копия недоступна: ${BACKUP}. Подключите диск или выключите резервную копию в настройках.`;
    bridge = mockBridge({ check_backup_folder: () => refusal, update_backup: () => ({ complete: true, summary: "" }) });
    window.localStorage.setItem("nolika:backup:v1", JSON.stringify({ folder: BACKUP, everyImport: true, lastUpdate: null }));
    render(<BackupPanel archivePath={ARCHIVE} busy={false} />);
    fireEvent.click(screen.getByRole("button", { name: "Обновить резервную копию" }));
    expect(await screen.findByText(refusal, {}, WAIT)).toBeTruthy();
    expect(calls("update_backup")).toEqual([]);
  });

  it("repairs from the backup when one is set or from a chosen folder, and hands the answer on", async () => {
    const answers: RepairAnswer[] = [];
    const answer = { complete: false, summary: "", restored: ["2024/Май/2024-05-01/IMG_1.JPG"], notFound: ["2023/Март/2023-03-15/march.jpg"] };
    bridge = mockBridge({ "plugin:dialog|open_folder": () => "/home/анна/флешка", repair_archive: () => answer });
    window.localStorage.setItem("nolika:backup:v1", JSON.stringify({ folder: BACKUP, everyImport: false, lastUpdate: null }));
    render(<RepairActions archivePath={ARCHIVE} onRepaired={(given) => answers.push(given)} />);
    fireEvent.click(screen.getByRole("button", { name: "Восстановить из резервной копии" }));
    await waitFor(() => expect(answers).toEqual([answer]), WAIT);
    fireEvent.click(screen.getByRole("button", { name: "Восстановить из папки…" }));
    await waitFor(() => expect(calls("repair_archive")).toHaveLength(2), WAIT);
    expect(calls("repair_archive").map((call) => call.args)).toEqual([
      { archivePath: ARCHIVE, fromPath: BACKUP },
      { archivePath: ARCHIVE, fromPath: "/home/анна/флешка" },
    ]);
  });

  it("without a backup offers only a folder", () => {
    bridge = mockBridge({});
    render(<RepairActions archivePath={ARCHIVE} onRepaired={() => undefined} />);
    expect(screen.queryByRole("button", { name: "Восстановить из резервной копии" })).toBeNull();
    expect(screen.getByRole("button", { name: "Восстановить из папки…" })).toBeTruthy();
  });
});
