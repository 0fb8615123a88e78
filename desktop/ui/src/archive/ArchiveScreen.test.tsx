import * as React from "react";
import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor, within } from "@testing-library/react";

import type { ArchiveMediaItem, ArchiveThumbnailResult } from "../bridge";
import { MOCK_ASSET_BASE, mockBridge, type BridgeMock } from "../bridge/mock";
import { ArchiveScreen } from "./ArchiveScreen";
import { useArchiveState } from "./useArchiveState";

const ARCHIVE = "/home/анна/Pictures/Сорвена";
let bridge: BridgeMock | undefined;

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
});

function photo(name: string, day: string, overrides: Partial<ArchiveMediaItem> = {}): ArchiveMediaItem {
  const [year, month] = [day.slice(0, 4), overrides.month ?? "Май"];
  return {
    path: `${ARCHIVE}/${year}/${month}/${day}/${name}`,
    thumbnailPath: null,
    name,
    kind: name.endsWith(".mov") ? "video" : "photo",
    year,
    month,
    day,
    size: 2048,
    modifiedMs: 1,
    ...overrides,
  };
}

function Harness({ path = ARCHIVE }: { path?: string }) {
  const archive = useArchiveState({ archivePath: path, active: true });
  return <ArchiveScreen archivePath={path} archive={archive} historyCount={3} />;
}

const asset = (path: string) => MOCK_ASSET_BASE + encodeURIComponent(path);

// Thumbnails answered at once: every path gets /thumbs/<name>.jpg.
function thumbnailsFor(args: Record<string, unknown>): ArchiveThumbnailResult[] {
  return (args.paths as string[]).map((path) => ({ path, thumbnailPath: `/thumbs/${path.split("/").pop()}.jpg` }));
}

it("lists the archive, prepares the newest year four files at a time and then shows the grid", async () => {
  const items = [
    photo("a.jpg", "2024-05-17"),
    photo("b.jpg", "2024-05-17"),
    photo("c.mov", "2024-05-17"),
    photo("d.jpg", "2024-05-02"),
    photo("e.jpg", "2024-05-02", { thumbnailPath: "/thumbs/e.jpg" }),
    photo("f.jpg", "2024-03-01", { month: "Март" }),
    photo("old.jpg", "2019-01-01", { month: "Январь" }),
  ];
  let release: () => void = () => {};
  bridge = mockBridge({
    list_archive_media: () => items,
    generate_archive_thumbnails: (args) =>
      new Promise((resolve) => {
        release = () => resolve(thumbnailsFor(args));
      }),
  });
  render(<Harness />);

  const panel = await screen.findByRole("status");
  expect(within(panel).getByText("Готовлю к показу ваши файлы")).toBeTruthy();
  expect(within(panel).getByText("1 из 6")).toBeTruthy();
  expect(screen.getByRole("progressbar").getAttribute("aria-valuenow")).toBe("17");
  expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("2024");

  const thumbnailCalls = () => bridge!.calls.filter((call) => call.command === "generate_archive_thumbnails");
  expect(thumbnailCalls().map((call) => call.args.paths)).toEqual([items.slice(0, 4).map((item) => item.path)]);
  await act(async () => release());
  await waitFor(() => expect(thumbnailCalls()).toHaveLength(2));
  expect(thumbnailCalls()[1].args).toEqual({ archivePath: ARCHIVE, paths: [items[5].path] });
  expect(within(screen.getByRole("status")).getByText("5 из 6")).toBeTruthy();
  await act(async () => release());

  const grid = await screen.findByRole("group", { name: "Фото и видео архива" });
  const tiles = within(grid).getAllByRole("button");
  expect(tiles.map((tile) => tile.getAttribute("title"))).toEqual(["a.jpg", "b.jpg", "c.mov", "d.jpg", "e.jpg", "f.jpg"]);
  expect(tiles[0].querySelector("img")?.getAttribute("src")).toBe(asset("/thumbs/a.jpg.jpg"));
  expect(within(grid).getByText("17 мая 2024")).toBeTruthy();
  // The 2019 section was not asked for: only the year on screen is prepared.
  expect(thumbnailCalls()).toHaveLength(2);

  const inspector = screen.getByRole("complementary", { name: "Фильтры и сведения архива" });
  const figure = (label: string) => within(inspector).getByText(label).previousElementSibling?.textContent;
  // «Состав» counts the year shown, then the month shown.
  const figures = () => [figure("всего"), figure("фото"), figure("видео"), figure("импорта")];
  expect(figures()).toEqual(["6", "5", "1", "3"]);
  const months = within(screen.getByRole("group", { name: "Месяцы архива" })).getAllByRole("button");
  expect(months.map((chip) => chip.textContent)).toEqual(["Все месяцы", "Май", "Март"]);

  fireEvent.click(within(screen.getByRole("group", { name: "Месяцы архива" })).getByText("Март"));
  expect(screen.getByRole("heading", { level: 1 }).textContent).toBe("2024 · Март");
  expect(figures()).toEqual(["1", "1", "0", "3"]);
  fireEvent.click(within(screen.getByRole("group", { name: "Типы файлов" })).getByText("Видео"));
  expect(screen.queryByRole("group", { name: "Фото и видео архива" })).toBeNull();
  expect(screen.getByText("В марте 2024 видео нет")).toBeTruthy();
});

it("pages a month of 100 by 48 and says how many more come", async () => {
  const items = Array.from({ length: 100 }, (_, i) =>
    photo(`IMG_${String(i).padStart(3, "0")}.jpg`, "2024-05-17", { thumbnailPath: `/thumbs/${i}.jpg` }),
  );
  bridge = mockBridge({ list_archive_media: () => items });
  render(<Harness />);
  const tiles = async () => within(await screen.findByRole("group", { name: "Фото и видео архива" })).getAllByRole("button");
  expect(await tiles()).toHaveLength(48);
  fireEvent.click(screen.getByText("Показать ещё 48"));
  expect(await tiles()).toHaveLength(96);
  fireEvent.click(screen.getByText("Показать ещё 4"));
  expect(await tiles()).toHaveLength(100);
  expect(screen.queryByText(/Показать ещё/)).toBeNull();
  expect(bridge.calls.some((call) => call.command === "generate_archive_thumbnails")).toBe(false);
});

it("opens the viewer, zooms between 100 % and 300 % and steps round the filtered list", async () => {
  const items = ["a.jpg", "b.jpg", "c.jpg"].map((name) => photo(name, "2024-05-17", { thumbnailPath: `/thumbs/${name}` }));
  bridge = mockBridge({ list_archive_media: () => items });
  render(<Harness />);
  fireEvent.click(await screen.findByRole("button", { name: /c\.jpg/ }));
  const viewer = screen.getByRole("dialog", { name: "Просмотр оригинала" });
  expect(within(viewer).getByText("3 из 3")).toBeTruthy();
  expect(within(viewer).getByRole("img").getAttribute("src")).toBe(asset(items[2].path));

  const zoom = () => within(viewer).getByTitle("Показать целиком").textContent;
  for (let i = 0; i < 4; i++) fireEvent.keyDown(window, { key: "+" });
  expect(zoom()).toBe("200%");
  for (let i = 0; i < 6; i++) fireEvent.keyDown(window, { key: "=" });
  expect(zoom()).toBe("300%");
  fireEvent.keyDown(window, { key: "0" });
  expect(zoom()).toBe("100%");
  fireEvent.keyDown(window, { key: "-" });
  expect(zoom()).toBe("100%");
  fireEvent.click(within(viewer).getByTitle("Увеличить"));
  expect(zoom()).toBe("125%");

  fireEvent.keyDown(window, { key: "ArrowRight" });
  expect(within(viewer).getByText("1 из 3")).toBeTruthy();
  expect(zoom()).toBe("100%");
  fireEvent.click(within(viewer).getByTitle("Предыдущий файл"));
  expect(within(viewer).getByText("3 из 3")).toBeTruthy();
  expect(screen.getByRole("button", { name: /c\.jpg/ }).getAttribute("aria-pressed")).toBe("true");

  fireEvent.keyDown(window, { key: "Escape" });
  expect(screen.queryByRole("dialog")).toBeNull();
});

it("shows a HEIC through its preview, with a waiting placeholder, and falls back to the thumbnail", async () => {
  const heic = photo("IMG.HEIC", "2024-05-17", { thumbnailPath: "/thumbs/heic.png" });
  const other = photo("OTHER.HEIC", "2024-05-17", { thumbnailPath: "/thumbs/other.png" });
  let answer: (value: unknown) => void = () => {};
  bridge = mockBridge({
    list_archive_media: () => [heic, other],
    generate_archive_viewer_preview: () => new Promise((resolve) => (answer = resolve)),
  });
  render(<Harness />);
  fireEvent.click(await screen.findByTitle("IMG.HEIC"));
  const viewer = screen.getByRole("dialog");
  expect(within(viewer).getByText("Готовлю крупный просмотр")).toBeTruthy();
  expect(bridge.calls.filter((call) => call.command === "generate_archive_viewer_preview")).toEqual([
    { command: "generate_archive_viewer_preview", args: { archivePath: ARCHIVE, path: heic.path } },
  ]);
  await act(async () => answer({ path: heic.path, previewPath: "/previews/heic.png" }));
  expect(within(viewer).getByRole("img").getAttribute("src")).toBe(asset("/previews/heic.png"));

  // The next one gets no preview: its thumbnail stands in. A late answer for the first is dropped.
  fireEvent.keyDown(window, { key: "ArrowRight" });
  const first = answer;
  await act(async () => answer({ path: other.path, previewPath: null }));
  await act(async () => first({ path: heic.path, previewPath: "/previews/heic.png" }));
  expect(within(viewer).getByRole("img").getAttribute("src")).toBe(asset("/thumbs/other.png"));
});

it("shows a listing failure once and lists again only on refresh", async () => {
  let fail = true;
  bridge = mockBridge({
    list_archive_media: () => {
      if (fail) throw "Не удалось прочитать папку /x: Permission denied (os error 13)";
      return [photo("a.jpg", "2024-05-17", { thumbnailPath: "/t.jpg" })];
    },
  });
  render(<Harness />);
  expect(await screen.findByText("Архив не открылся")).toBeTruthy();
  expect(screen.getByText(/os error 13/)).toBeTruthy();
  await act(async () => {});
  expect(bridge.calls.filter((call) => call.command === "list_archive_media")).toHaveLength(1);
  fail = false;
  fireEvent.click(screen.getByLabelText("Обновить архив"));
  expect(await screen.findByTitle("a.jpg")).toBeTruthy();
});

it("drops a listing answer that arrives after the folder changed", async () => {
  let answerOld: (items: ArchiveMediaItem[]) => void = () => {};
  bridge = mockBridge({
    list_archive_media: (args) =>
      args.archivePath === "/old"
        ? new Promise((resolve) => (answerOld = resolve))
        : [photo("new.jpg", "2024-05-17", { path: "/new/2024/Май/2024-05-17/new.jpg", thumbnailPath: "/t.jpg" })],
  });
  function Switcher() {
    const [path, setPath] = React.useState("/old");
    const archive = useArchiveState({ archivePath: path, active: true });
    return (
      <>
        <button
          onClick={() => {
            setPath("/new");
            archive.reset();
          }}
        >
          switch
        </button>
        <ArchiveScreen archivePath={path} archive={archive} historyCount={0} />
      </>
    );
  }
  render(<Switcher />);
  expect(await screen.findByText("Открываю архив")).toBeTruthy();
  fireEvent.click(screen.getByText("switch"));
  expect(await screen.findByTitle("new.jpg")).toBeTruthy();
  await act(async () => answerOld([photo("old.jpg", "2024-05-17", { thumbnailPath: "/t.jpg" })]));
  expect(screen.queryByTitle("old.jpg")).toBeNull();
  expect(screen.getByTitle("new.jpg")).toBeTruthy();
});

it("says where the open file's date came from, in the viewer and the inspector", async () => {
  const items = ["IMG-20190512-WA0003.jpg", "copied.jpg"].map((name) => photo(name, "2019-05-12", { thumbnailPath: `/t/${name}` }));
  bridge = mockBridge({
    list_archive_media: () => items,
    file_info: (args) =>
      String(args.path).endsWith("WA0003.jpg")
        ? JSON.stringify({ archive_path: args.path, capture_time: "2019-05-12 00:00:00", date_source: "file_name", size: 1, session_id: 1, source_path: "/x", imported_at: "" })
        : "null\n",
  });
  render(<Harness />);
  fireEvent.click(await screen.findByRole("button", { name: "IMG-20190512-WA0003.jpg" }));
  expect((await screen.findByTestId("viewer-date-source")).textContent).toBe("Дата из имени файла");
  expect(screen.getByTestId("inspector-date-source").textContent).toBe("Дата из имени файла");
  expect(bridge.calls.find((call) => call.command === "file_info")?.args).toEqual({ archivePath: ARCHIVE, path: items[0].path });
  fireEvent.keyDown(window, { key: "ArrowRight" });
  await waitFor(() => expect(screen.getByTestId("viewer-date-source").textContent).toBe("Дата по папке архива"));
});

it("says a file deleted on disk is gone, and lists the archive again on request", async () => {
  const items = [photo("gone.jpg", "2024-05-17", { thumbnailPath: "/t/gone.jpg" })];
  bridge = mockBridge({ list_archive_media: () => items, file_info: () => "null\n" });
  render(<Harness />);
  fireEvent.click(await screen.findByRole("button", { name: "gone.jpg" }));
  fireEvent.error(within(screen.getByRole("dialog")).getByRole("img"));
  expect(screen.getByRole("alert").textContent).toContain("Файл не найден: gone.jpg — обновите архив");
  const listed = bridge.calls.filter((call) => call.command === "list_archive_media").length;
  fireEvent.click(within(screen.getByRole("dialog")).getByRole("button", { name: "Обновить архив" }));
  expect(bridge.calls.filter((call) => call.command === "list_archive_media")).toHaveLength(listed + 1);
  expect(screen.queryByRole("dialog")).toBeNull();
});

it("moves between the tiles with the arrow keys", async () => {
  const items = ["a.jpg", "b.jpg", "c.jpg"].map((name) => photo(name, "2024-05-17", { thumbnailPath: `/t/${name}` }));
  bridge = mockBridge({ list_archive_media: () => items });
  render(<Harness />);
  const grid = await screen.findByRole("group", { name: "Фото и видео архива" });
  const tiles = within(grid).getAllByRole("button");
  tiles[0].focus();
  fireEvent.keyDown(tiles[0], { key: "ArrowRight" });
  expect(document.activeElement).toBe(tiles[1]);
  fireEvent.keyDown(tiles[1], { key: "End" });
  expect(document.activeElement).toBe(tiles[2]);
  fireEvent.keyDown(tiles[2], { key: "ArrowRight" });
  expect(document.activeElement).toBe(tiles[2]);
  fireEvent.keyDown(tiles[2], { key: "ArrowLeft" });
  expect(document.activeElement).toBe(tiles[1]);
});
