import { afterEach, describe, expect, it } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import { mockBridge, type BridgeMock } from "../bridge/mock";
import type { VerifyResult } from "../model/undo";
import { ArchiveCheckPanel } from "./ArchiveCheckPanel";

const ARCHIVE = "/home/анна/Архив";
let bridge: BridgeMock;
// Generous: the suite may run beside other builds.
const WAIT = { timeout: 5000 };

const RESULT: VerifyResult = {
  checked: 3,
  intact: 1,
  changed: 1,
  missing: 1,
  untracked: 1,
  adopted: 0,
  found_moved: 0,
  findings: [
    { kind: "changed", path: `${ARCHIVE}/2024/Май/2024-05-01/a.jpg`, detail: "" },
    { kind: "missing", path: `${ARCHIVE}/2024/Май/2024-05-01/b.jpg`, detail: "" },
    { kind: "untracked", path: `${ARCHIVE}/2024/Май/2024-05-01/c.jpg`, detail: "" },
  ],
  more: 0,
};

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

describe("Проверка архива", { timeout: 20000 }, () => {
  it("shows the progress while it runs, then every finding with its kind and path", async () => {
    let answer: (value: VerifyResult) => void = () => {};
    bridge = mockBridge({ verify_archive: () => new Promise((resolve) => (answer = resolve)) });
    render(<ArchiveCheckPanel archivePath={ARCHIVE} />);
    fireEvent.click(screen.getByRole("button", { name: "Проверить архив" }));
    await waitFor(() => expect(bridge.listenerCount("verify-progress")).toBe(1), WAIT);
    act(() => bridge.emit("verify-progress", { done: 1, total: 4, line: "Проверяю архив: 1/4 файлов" }));
    expect(screen.getByRole("progressbar", { name: "Прогресс проверки" }).getAttribute("aria-valuenow")).toBe("25");
    expect(screen.getByTestId("verify-status").textContent).toBe("Проверено 1 из 4 файлов");

    await act(async () => answer(RESULT));
    const findings = within(screen.getByRole("list", { name: "Найденные расхождения" })).getAllByRole("listitem");
    expect(findings.map((item) => item.textContent)).toEqual([
      "Изменён2024/Май/2024-05-01/a.jpg",
      "Пропал2024/Май/2024-05-01/b.jpg",
      "Нет в журнале2024/Май/2024-05-01/c.jpg",
    ]);
    expect(bridge.calls[0].args).toEqual({ archivePath: ARCHIVE, adoptUntracked: false });
    expect(bridge.listenerCount("verify-progress")).toBe(0);
  });

  it("adopts the untracked files on request", async () => {
    bridge = mockBridge({
      verify_archive: (args) =>
        args.adoptUntracked
          ? { ...RESULT, changed: 0, missing: 1, intact: 2, untracked: 2, adopted: 1, found_moved: 1, findings: [] }
          : RESULT,
    });
    render(<ArchiveCheckPanel archivePath={ARCHIVE} />);
    fireEvent.click(screen.getByRole("button", { name: "Проверить архив" }));
    fireEvent.click(await screen.findByRole("button", { name: "Записать в журнал: 1" }, WAIT));
    await waitFor(() => expect(screen.getByTestId("verify-result").textContent).toContain("Записано в журнал: 1."), WAIT);
    expect(screen.getByTestId("verify-result").textContent).toBe(
      "Архив в порядке: все 3 файла на месте и не изменены. Записано в журнал: 1. Найдено на новом месте: 1.",
    );
    expect(screen.queryByRole("list", { name: "Найденные расхождения" })).toBeNull();
    expect(screen.queryByRole("button", { name: /Записать в журнал/ })).toBeNull();
    expect(bridge.calls.at(-1)?.args).toEqual({ archivePath: ARCHIVE, adoptUntracked: true });
  });

  it("shows a failure as its text", async () => {
    bridge = mockBridge({
      verify_archive: () => {
        throw "Папка архива не найдена: /home/анна/Архив";
      },
    });
    render(<ArchiveCheckPanel archivePath={ARCHIVE} />);
    fireEvent.click(screen.getByRole("button", { name: "Проверить архив" }));
    expect(await screen.findByText("Папка архива не найдена: /home/анна/Архив", {}, WAIT)).toBeTruthy();
    expect((screen.getByRole("button", { name: "Проверить архив" }) as HTMLButtonElement).disabled).toBe(false);
  });
});
