import { afterEach, describe, expect, it } from "vitest";
import { cleanup, fireEvent, render, screen, within } from "@testing-library/react";

import { mockBridge, type BridgeMock } from "../bridge/mock";
import type { Receipt } from "../model/receipt";
import { HistoryTab } from "./HistoryTab";
import { ReceiptCard } from "./ReceiptCard";

const ARCHIVE = "/home/анна/Pictures/Сорвена";
const WAIT = { timeout: 5000 };
let bridge: BridgeMock;

afterEach(() => {
  cleanup();
  bridge.uninstall();
});

const safe = (n: number) =>
  Array.from({ length: n }, (_, i) => ({ path: `/DCIM/100APPLE/IMG_${i}.HEIC`, size: 100, archive_path: `${ARCHIVE}/x/${i}` }));

function receipt(part: Partial<Receipt>): Receipt {
  return { session: 7, source_type: "iphone", source_path: "iPhone", backups: [], safe: [], not_safe: [], safe_count: 0, not_safe_count: 0, ...part };
}

describe("Квитанция", () => {
  const cases: { what: string; receipt: Receipt; safeLine: string; keepLine: string | null; reasons: string[] }[] = [
    {
      what: "a phone import with a backup and three files to keep",
      receipt: receipt({
        backups: ["/media/анна/Копия"],
        safe: safe(1234),
        not_safe: [
          { path: "/DCIM/100APPLE/IMG_0001.MOV", size: 5, reason: "пропущен выбором медиа" },
          { path: "/DCIM/100APPLE/IMG_0003.JPG", size: 5, reason: "не удалось скачать" },
          { path: "/DCIM/100APPLE/IMG_0003.AAE", size: 5, reason: "не фото и не видео" },
        ],
      }),
      safeLine: "Можно удалить с телефона: 1\u202f234 файла — каждый проверен в архиве и в резервной копии",
      keepLine: "Не удаляйте: 3 файла",
      reasons: ["IMG_0001.MOV — пропущен выбором медиа", "IMG_0003.JPG — не удалось скачать", "IMG_0003.AAE — не фото и не видео"],
    },
    {
      what: "one file, everything safe, no backup",
      receipt: receipt({ safe: safe(1) }),
      safeLine: "Можно удалить с телефона: 1 файл — каждый проверен в архиве",
      keepLine: null,
      reasons: [],
    },
    {
      what: "a folder import",
      receipt: receipt({ source_type: "folder", safe: safe(5), not_safe: [{ path: "/home/a/x.jpg", size: 1, reason: "копия в архиве повреждена" }] }),
      safeLine: "Можно удалить из папки: 5 файлов — каждый проверен в архиве",
      keepLine: "Не удаляйте: 1 файл",
      reasons: ["x.jpg — копия в архиве повреждена"],
    },
  ];
  for (const c of cases) {
    it(`says what may go and what must stay: ${c.what}`, async () => {
      bridge = mockBridge({ load_receipt: () => JSON.stringify(c.receipt) });
      render(<ReceiptCard archivePath={ARCHIVE} sessionId={7} />);
      expect((await screen.findByText(/^Можно удалить/, {}, WAIT)).textContent).toBe(c.safeLine);
      expect(screen.queryByText(/^Не удаляйте/)?.textContent ?? null).toBe(c.keepLine);
      const list = screen.queryByRole("list", { name: "Не удаляйте" });
      expect(list ? within(list).getAllByRole("listitem").map((item) => item.textContent) : []).toEqual(c.reasons);
      expect(bridge.calls.find((call) => call.command === "load_receipt")?.args).toEqual({ archivePath: ARCHIVE, sessionId: 7 });
    });
  }

  it("shows the shell's failure instead of a receipt", async () => {
    bridge = mockBridge({
      load_receipt: () => {
        throw "Импорт №7 не найден в журнале архива.";
      },
    });
    render(<ReceiptCard archivePath={ARCHIVE} sessionId={7} />);
    expect(await screen.findByText("Импорт №7 не найден в журнале архива.", {}, WAIT)).toBeTruthy();
    expect(screen.queryByText(/^Можно удалить/)).toBeNull();
  });

  it("a history row says how many files its backup did not receive, and nothing when it got them all", () => {
    bridge = mockBridge({});
    const base = { started_at: "2026-12-19 10:35:00", source_type: "folder", source_path: "/home/анна/Фото", status: "completed", new_files: 5, duplicates: 0, imported: 5 };
    render(
      <HistoryTab
        sessions={[{ ...base, id: 2, backup_missing: 3 }, { ...base, id: 1, backup_missing: 0 }]}
        error=""
        archivePath={ARCHIVE}
        busy={false}
        onUndone={() => undefined}
      />,
    );
    const captions = Array.from(document.querySelectorAll(".history-row .row-main .row-caption"), (node) => node.textContent);
    expect(captions).toEqual(["19 декабря 2026, 10:35 · без резервной копии: 3", "19 декабря 2026, 10:35"]);
  });

  it("opens from «Квитанция» on a history row, for that row's import", async () => {
    bridge = mockBridge({ load_receipt: () => JSON.stringify(receipt({ session: 12, safe: safe(2) })) });
    const session = { id: 12, started_at: "2026-12-19 10:35:00", source_type: "iphone", status: "completed", new_files: 2, duplicates: 0, imported: 2 };
    render(<HistoryTab sessions={[session]} error="" archivePath={ARCHIVE} busy={false} onUndone={() => undefined} />);
    expect(screen.queryByTestId("receipt-card")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "Квитанция" }));
    expect((await screen.findByText(/^Можно удалить/, {}, WAIT)).textContent).toBe("Можно удалить с телефона: 2 файла — каждый проверен в архиве");
    expect(bridge.calls.find((call) => call.command === "load_receipt")?.args).toEqual({ archivePath: ARCHIVE, sessionId: 12 });
  });
});
