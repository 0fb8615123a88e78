import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import type { TempStagingItem } from "../bridge";
import { mockBridge, type BridgeMock } from "../bridge/mock";
import { TempFilesPanel } from "./TempFilesPanel";

const ARCHIVE = "/home/анна/Pictures/Сорвена";
const WAIT = { timeout: 5000 };
let bridge: BridgeMock;

const HOUR = 3600_000;
const ITEMS: TempStagingItem[] = [
  { path: "/tmp/sorvena/android-staging/k/1", source: "Android", files: 21, size: 3 * 1024 * 1024, modifiedMs: Date.now() - 3 * HOUR },
  { path: "/var/tmp/plimber/iphone-staging/k/2", source: "iPhone", files: 2, size: 2048, modifiedMs: Date.now() - 49 * HOUR },
];

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

const calls = (command: string) => bridge.calls.filter((call) => call.command === command);

function open(clear: () => unknown = () => "Удалено временных папок: 2.") {
  let items = ITEMS;
  bridge = mockBridge({
    list_temp_staging: () => items,
    clear_staging: () => {
      const answer = clear();
      items = [];
      return answer;
    },
  });
  render(<TempFilesPanel archivePath={ARCHIVE} busy={false} />);
  return screen.findByRole("list", { name: "Папки временных файлов" }, WAIT);
}

describe("Временные файлы", () => {
  it("lists each staging folder with its source, files, size and age", async () => {
    const rows = within(await open()).getAllByRole("listitem");
    expect(rows.map((row) => [row.querySelector(".row-title")?.textContent, ...Array.from(row.querySelectorAll(".figure-value"), (n) => n.textContent)])).toEqual([
      ["Android · 21 файл", "3.0 МБ", "3 часа назад"],
      ["iPhone · 2 файла", "2.0 КБ", "2 дня назад"],
    ]);
    expect(screen.getByTestId("staging-summary").textContent).toBe("2 папки, 23 файла, 3.0 МБ");
    expect(calls("list_temp_staging")[0].args).toEqual({ archivePath: ARCHIVE });
  });

  it("clears only after the confirmation, whose focus starts on «Отмена»", async () => {
    await open();
    fireEvent.click(screen.getByRole("button", { name: "Очистить" }));
    const dialog = screen.getByRole("dialog", { name: "Удалить временные файлы?" });
    expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Отмена" }));
    fireEvent.click(within(dialog).getByRole("button", { name: "Отмена" }));
    expect(calls("clear_staging")).toEqual([]);

    fireEvent.click(screen.getByRole("button", { name: "Очистить" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Удалить" }));
    await waitFor(() => expect(screen.getByTestId("staging-summary").textContent).toBe("Удалено временных папок: 2."), WAIT);
    expect(calls("clear_staging").map((call) => call.args)).toEqual([{ archivePath: ARCHIVE }]);
    expect(screen.queryByRole("list", { name: "Папки временных файлов" })).toBeNull();
    expect((screen.getByRole("button", { name: "Очистить" }) as HTMLButtonElement).disabled).toBe(true);
  });

  it("shows a refused clean-up as its text", async () => {
    await open(() => {
      throw "Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.";
    });
    fireEvent.click(screen.getByRole("button", { name: "Очистить" }));
    fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Удалить" }));
    expect(await screen.findByText("Архив занят: сейчас идёт импорт (начат в 10:35). Дождитесь его окончания.", {}, WAIT)).toBeTruthy();
  });
});
