import { afterEach, expect, it, vi } from "vitest";
import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";

import type { ArchiveMediaItem } from "../bridge";
import { MOCK_ASSET_BASE, mockBridge, type BridgeMock } from "../bridge/mock";
import { MediaViewer } from "./MediaViewer";

const DAY = "/home/анна/Pictures/Сорвена/2024/Март/2024-03-08";
let bridge: BridgeMock | undefined;

afterEach(() => {
  cleanup();
  bridge?.uninstall();
  vi.restoreAllMocks();
  vi.unstubAllGlobals();
});

const asset = (path: string) => MOCK_ASSET_BASE + encodeURIComponent(path);

function photo(name: string, overrides: Partial<ArchiveMediaItem> = {}): ArchiveMediaItem {
  return {
    path: `${DAY}/${name}`,
    thumbnailPath: null,
    name,
    kind: "photo",
    year: "2024",
    month: "Март",
    day: "2024-03-08",
    size: 5395,
    modifiedMs: 1,
    ...overrides,
  };
}

function show(item: ArchiveMediaItem) {
  bridge = mockBridge({});
  render(
    <MediaViewer
      archivePath="/home/анна/Pictures/Сорвена"
      item={item}
      list={[item]}
      dateSource={null}
      onClose={() => {}}
      onOpen={() => {}}
      onRefresh={() => {}}
    />,
  );
}

it("plays a Live Photo's clip once in place of the photo, from the button and the space bar", async () => {
  const item = photo("IMG_0101.JPG", { motionPath: `${DAY}/IMG_0101.MOV` });
  show(item);
  const button = screen.getByRole("button", { name: "▶ Live" });
  fireEvent.click(button);
  const video = screen.getByTestId("live-video");
  expect(video.getAttribute("src")).toBe(asset(`${DAY}/IMG_0101.MOV`));
  expect(screen.queryByRole("img")).toBeNull();
  expect((screen.getByRole("button", { name: "▶ Live" }) as HTMLButtonElement).disabled).toBe(true);

  fireEvent.ended(video);
  expect(screen.queryByTestId("live-video")).toBeNull();
  expect(screen.getByRole("img").getAttribute("src")).toBe(asset(item.path));

  fireEvent.keyDown(window, { key: " " });
  expect(screen.getByTestId("live-video")).toBeTruthy();
});

it("plays a motion photo's embedded clip from the byte its XMP gives, and offers nothing for a plain JPEG", async () => {
  const head = '<x:xmpmeta><rdf:Description GCamera:MicroVideo="1" GCamera:MicroVideoOffset="1959"/></x:xmpmeta>';
  const ranges: string[] = [];
  vi.stubGlobal(
    "fetch",
    vi.fn(async (_url: string, init: RequestInit) => {
      const range = (init.headers as Record<string, string>).Range;
      ranges.push(range);
      return new Response(range.startsWith("bytes=0-") ? head : "clip bytes", { status: 206 });
    }),
  );
  show(photo("PXL_20240308_100000000.MP.jpg"));

  const button = await screen.findByRole("button", { name: "▶ Live" });
  await act(async () => fireEvent.click(button));
  await waitFor(() =>
    expect(screen.getByTestId("live-video").getAttribute("src")).toBe(
      `data:video/mp4;base64,${btoa("clip bytes")}`,
    ),
  );
  expect(ranges).toEqual(["bytes=0-262143", "bytes=3436-"]);
  cleanup();
  bridge?.uninstall();

  // A JPEG whose XMP says nothing of a clip has no button.
  vi.stubGlobal("fetch", vi.fn(async () => new Response("<x:xmpmeta/>", { status: 206 })));
  show(photo("IMG_2000.jpg"));
  await waitFor(() => expect(fetch).toHaveBeenCalled());
  await act(async () => {});
  expect(screen.queryByRole("button", { name: "▶ Live" })).toBeNull();
});
