import { afterEach, expect, it } from "vitest";
import { cleanup, fireEvent, render } from "@testing-library/react";

import type { ArchiveMediaItem } from "../bridge";
import { mockBridge, type BridgeMock } from "../bridge/mock";
import { MediaViewer } from "./MediaViewer";

const DAY = "/home/анна/Pictures/Сорвена/2024/Март/2024-03-08";
let bridge: BridgeMock | undefined;

afterEach(() => {
  cleanup();
  bridge?.uninstall();
});

function photo(name: string): ArchiveMediaItem {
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
  };
}

// The archive is listed again behind an open viewer (the section shown again, a refresh): the
// picture on screen keeps its zoom; another picture starts at 100 %.
it("keeps the zoom of the picture on screen when the listing is read again", () => {
  bridge = mockBridge({});
  const first = photo("photo-7.jpg");
  const viewer = (item: ArchiveMediaItem, list: ArchiveMediaItem[]) => (
    <MediaViewer
      archivePath="/home/анна/Pictures/Сорвена"
      item={item}
      list={list}
      dateSource={null}
      onClose={() => {}}
      onOpen={() => {}}
      onRefresh={() => {}}
    />
  );
  const { container, rerender } = render(viewer(first, [first, photo("photo-8.jpg")]));
  const zoom = () => container.querySelector(".zoom-value")?.textContent;
  fireEvent.keyDown(window, { key: "+" });
  fireEvent.keyDown(window, { key: "+" });
  expect(zoom()).toBe("150%");

  const relisted = { ...first };
  rerender(viewer(relisted, [relisted, photo("photo-8.jpg")]));
  expect(zoom()).toBe("150%");

  const next = photo("photo-8.jpg");
  rerender(viewer(next, [relisted, next]));
  expect(zoom()).toBe("100%");
});
