import { describe, expect, it, vi } from "vitest";

import type { DownloadEvent, UpdateInfo } from "../bridge";
import { runUpdateCheck, type Updater } from "./updateCheck";
import { updateFailure } from "./updateTexts";

const OFFER: UpdateInfo = { version: "1.4.0", currentVersion: "1.3.2", date: "", body: "" };

function updater(offer: UpdateInfo | null, events: DownloadEvent[], failure?: string) {
  const relaunch = vi.fn(async () => {});
  const fake: Updater = {
    check: async () => offer,
    downloadAndInstall: async (onEvent) => {
      for (const event of events) onEvent(event);
      if (failure) throw failure;
    },
    relaunch,
  };
  return { fake, relaunch };
}

async function statuses(fake: Updater): Promise<string[]> {
  const seen: string[] = [];
  await runUpdateCheck(fake, (status) => seen.push(status));
  return seen;
}

describe("the update check", () => {
  it("says the latest version is installed when there is no offer, and restarts nothing", async () => {
    const { fake, relaunch } = updater(null, []);
    expect(await statuses(fake)).toEqual(["Проверяю, есть ли новая версия...", "Установлена последняя версия."]);
    expect(relaunch).not.toHaveBeenCalled();
  });

  it("counts the download against a known size, then restarts", async () => {
    const { fake, relaunch } = updater(OFFER, [
      { event: "Started", data: { contentLength: 3 * 1024 * 1024 } },
      { event: "Progress", data: { chunkLength: 1024 * 1024 } },
      { event: "Progress", data: { chunkLength: 2 * 1024 * 1024 } },
      { event: "Finished" },
    ]);
    expect(await statuses(fake)).toEqual([
      "Проверяю, есть ли новая версия...",
      "Найдена версия 1.4.0. Скачиваю обновление...",
      "Скачиваю обновление 1.4.0: 0 Б из 3.0 МБ.",
      "Скачиваю обновление 1.4.0: 1.0 МБ из 3.0 МБ.",
      "Скачиваю обновление 1.4.0: 3.0 МБ из 3.0 МБ.",
      "Обновление установлено. Перезапускаю НОЛИКА...",
    ]);
    expect(relaunch).toHaveBeenCalledTimes(1);
  });

  it("shows the byte count alone when the size is not known", async () => {
    const { fake } = updater(OFFER, [
      { event: "Started", data: { contentLength: null } },
      { event: "Progress", data: { chunkLength: 1536 } },
    ]);
    expect((await statuses(fake)).slice(2)).toEqual(["Скачиваю обновление 1.4.0...", "Скачиваю обновление 1.4.0: 1.5 КБ."]);
  });

  it("tells a package install of the new version and its notes, and downloads nothing", async () => {
    const packaged = "Найдена версия 1.4.0. НОЛИКА установлена из пакета, поэтому обновления приходят через менеджер пакетов системы.";
    for (const [body, shown] of [
      ["Быстрее импорт с iPhone\n", `${packaged} Что нового: Быстрее импорт с iPhone`],
      ["", packaged],
    ]) {
      const { fake, relaunch } = updater({ ...OFFER, body, throughPackageManager: true }, [{ event: "Finished" }]);
      const download = vi.spyOn(fake, "downloadAndInstall");
      expect(await statuses(fake)).toEqual(["Проверяю, есть ли новая версия...", shown]);
      expect(download).not.toHaveBeenCalled();
      expect(relaunch).not.toHaveBeenCalled();
    }
  });

  it("ends any failure with its text, and restarts nothing", async () => {
    const { fake, relaunch } = updater(OFFER, [{ event: "Started", data: {} }], "Подпись обновления не совпадает.");
    expect((await statuses(fake)).at(-1)).toBe("Не удалось проверить обновления: Подпись обновления не совпадает.");
    expect(relaunch).not.toHaveBeenCalled();
    const failing: Updater = { ...fake, check: async () => Promise.reject(new Error("нет сети")) };
    expect((await statuses(failing)).at(-1)).toBe("Не удалось проверить обновления: нет сети");
    // English library text becomes a Russian sentence; the text itself is the folded detail.
    const dns = "Не удалось проверить обновления: Error resolving “updates.nolika.invalid”: Name or service not known";
    const shell: Updater = { ...fake, check: async () => Promise.reject(dns) };
    expect((await statuses(shell)).at(-1)).toBe(
      "Не удалось проверить обновления: нет связи с сервером обновлений. Проверьте подключение к интернету.",
    );
    expect(updateFailure(dns).detail).toBe("Error resolving “updates.nolika.invalid”: Name or service not known");
  });
});
