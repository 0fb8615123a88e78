import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { App } from "../App";
import { MOCK_ENVIRONMENT, mockShell, type BridgeMock } from "../bridge/mock";
import type { UndoResult } from "../model/undo";
import { TOUR_STORAGE_KEY } from "../tour/tourStorage";

const ARCHIVE = MOCK_ENVIRONMENT.default_archive_path;
let bridge: BridgeMock;
// Generous: the suite may run beside other builds.
const WAIT = { timeout: 5000 };

const session = (id: number, source_type: string, status: string, imported = 3) => ({
  id,
  started_at: "2026-12-19 06:00:00",
  source_type,
  source_path: source_type === "folder" ? "/media/анна/Карта/Фото с карты" : "",
  status,
  new_files: imported,
  duplicates: 0,
  imported,
});

const PLAN: UndoResult = {
  session_id: 3,
  dry_run: true,
  moved: false,
  already_undone: false,
  removed: 2,
  restored: 0,
  kept: 1,
  missing: 0,
  kept_files: [{ path: `${ARCHIVE}/2024/Май/2024-05-01/IMG_1.JPG`, source_path: "/src/IMG_1.JPG", reason: "changed" }],
};

async function openHistory(sessions: unknown[], undo: (args: Record<string, unknown>) => unknown) {
  let history = sessions;
  bridge = mockShell({
    load_history: () => JSON.stringify(history) + "\n",
    undo_import: (args) => {
      const answer = undo(args);
      if (!args.dryRun) history = sessions.map((s) => ({ ...(s as object), status: "undone" }));
      return answer;
    },
  });
  render(<App />);
  await screen.findByTitle(ARCHIVE, {}, WAIT);
  fireEvent.click(screen.getByRole("tab", { name: "История" }));
  return within(await screen.findByRole("list", { name: "История импорта" }, WAIT)).getAllByRole("listitem");
}

const undoCalls = () => bridge.calls.filter((call) => call.command === "undo_import").map((call) => call.args);

beforeEach(() => localStorage.setItem(TOUR_STORAGE_KEY, "done"));
afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe("Отменить импорт", { timeout: 20000 }, () => {
  it("is offered on folder imports that brought files only, never twice", async () => {
    const rows = await openHistory(
      [
        session(5, "folder", "completed", 0),
        session(4, "iphone", "completed"),
        session(3, "folder", "completed"),
        session(2, "folder", "undone"),
      ],
      () => PLAN,
    );
    const actions = rows.map((row) => within(row).queryByRole("button", { name: /Отменить импорт/ }) !== null);
    expect(actions).toEqual([false, false, true, false]);
    expect(rows[3].textContent).toContain("Отменён");
  });

  it("names the import, starts on «Отмена» so Enter cannot undo, and says the result in the status", async () => {
    const rows = await openHistory([session(3, "folder", "completed")], (args) => ({ ...PLAN, dry_run: args.dryRun }));
    fireEvent.click(within(rows[0]).getByRole("button", { name: /Отменить импорт/ }));
    const dialog = await screen.findByRole("dialog", {}, WAIT);
    expect(within(dialog).getByTestId("undo-subject").textContent).toBe(
      "Импорт из папки «Фото с карты» от 19 декабря 2026, 06:00: 3 файла",
    );
    await waitFor(() => expect(document.activeElement).toBe(within(dialog).getByRole("button", { name: "Отмена" })), WAIT);
    // Enter on the focused button is its click: the dialog closes and nothing is undone.
    fireEvent.click(document.activeElement!);
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(undoCalls().every((args) => args.dryRun === true)).toBe(true);

    fireEvent.click(within(rows[0]).getByRole("button", { name: /Отменить импорт/ }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, WAIT)).getByRole("button", { name: "Отменить импорт" }));
    await waitFor(() => expect(screen.getByTestId("import-status").textContent).toBe("Импорт отменён: убрано из архива 2, оставлено 1"), WAIT);
  });

  it("shows the dry run's counts, and undoes only after the confirmation", async () => {
    const rows = await openHistory([session(3, "folder", "completed")], (args) => ({ ...PLAN, dry_run: args.dryRun }));
    fireEvent.click(within(rows[0]).getByRole("button", { name: /Отменить импорт/ }));
    const dialog = await screen.findByRole("dialog", {}, WAIT);
    expect(within(dialog).getByTestId("undo-plan").textContent).toBe(
      "Удалить из архива: 2 (копии есть в исходной папке)Оставить в архиве: 1",
    );
    expect(dialog.textContent).toContain("IMG_1.JPG: изменён после импорта");
    expect(undoCalls()).toEqual([{ archivePath: ARCHIVE, sessionId: 3, dryRun: true }]);

    fireEvent.click(within(dialog).getByRole("button", { name: "Отменить импорт" }));
    await waitFor(() => expect(screen.queryByRole("dialog")).toBeNull(), WAIT);
    expect(undoCalls().at(-1)).toEqual({ archivePath: ARCHIVE, sessionId: 3, dryRun: false });
    await waitFor(() => expect(screen.getByRole("list", { name: "История импорта" }).textContent).toContain("Отменён"), WAIT);
  });

  it("changes nothing when the dialog is closed, and shows a refusal in it", async () => {
    const rows = await openHistory([session(3, "folder", "completed")], () => PLAN);
    fireEvent.click(within(rows[0]).getByRole("button", { name: /Отменить импорт/ }));
    fireEvent.click(within(await screen.findByRole("dialog", {}, WAIT)).getByRole("button", { name: "Отмена" }));
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(undoCalls().every((args) => args.dryRun === true)).toBe(true);

    bridge.handle("undo_import", () => {
      throw "Импорт №3 сделан с телефона, его нельзя отменить.";
    });
    fireEvent.click(within(rows[0]).getByRole("button", { name: /Отменить импорт/ }));
    expect(await screen.findByText("Импорт №3 сделан с телефона, его нельзя отменить.", {}, WAIT)).toBeTruthy();
    fireEvent.keyDown(screen.getByRole("dialog"), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
