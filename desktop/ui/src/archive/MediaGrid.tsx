import { useLayoutEffect, useRef, useState, type CSSProperties } from "react";
import { Image as ImageIcon, Video } from "lucide-react";

import { convertFileSrc, type ArchiveMediaItem } from "../bridge";
import { NARROW_WINDOW_QUERY } from "../frame/useNarrowWindow";
import { itemBadge } from "./items";
import "./items.css";
import { groupByDay, tileCaption } from "./period";

interface MediaGridProps {
  items: ArchiveMediaItem[];
  openPath: string | null;
  onOpen(item: ArchiveMediaItem): void;
}

const GAP_PX = 10;

// The side of a square tile: as many columns of at least `minimum` pixels as the width holds,
// stretched to fill it exactly, so day groups flowing side by side stay on one even grid.
function tileSide(width: number, minimum: number): number {
  const columns = Math.max(1, Math.floor((width + GAP_PX) / (minimum + GAP_PX)));
  return Math.floor((width - (columns - 1) * GAP_PX) / columns);
}

function useTileSide(): [React.RefObject<HTMLDivElement | null>, number | null] {
  const ref = useRef<HTMLDivElement>(null);
  const [side, setSide] = useState<number | null>(null);
  useLayoutEffect(() => {
    const node = ref.current;
    if (!node || typeof ResizeObserver === "undefined") return;
    const measure = () => {
      const minimum = window.matchMedia(NARROW_WINDOW_QUERY).matches ? 132 : 154;
      setSide(tileSide(node.clientWidth, minimum));
    };
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(node);
    return () => observer.disconnect();
  }, []);
  return [ref, side];
}

// The tile the arrow keys lead to from `from`: the next or previous one in reading order for
// left and right; for up and down the nearest tile by its centre in the row above or below (the
// day groups flow, so a row may hold tiles of two days).
export function tileInDirection(tiles: HTMLElement[], from: HTMLElement, key: string): HTMLElement | null {
  const index = tiles.indexOf(from);
  if (index < 0) return null;
  if (key === "ArrowRight") return tiles[index + 1] ?? null;
  if (key === "ArrowLeft") return tiles[index - 1] ?? null;
  if (key === "Home") return tiles[0] ?? null;
  if (key === "End") return tiles.at(-1) ?? null;
  if (key !== "ArrowDown" && key !== "ArrowUp") return null;
  const box = from.getBoundingClientRect();
  const centre = box.left + box.width / 2;
  const down = key === "ArrowDown";
  let best: HTMLElement | null = null;
  let bestRow = down ? Infinity : -Infinity;
  let bestDistance = Infinity;
  for (const tile of tiles) {
    const other = tile.getBoundingClientRect();
    const beyond = down ? other.top >= box.bottom - 1 : other.bottom <= box.top + 1;
    if (!beyond) continue;
    const nearerRow = down ? other.top < bestRow - 1 : other.top > bestRow + 1;
    const sameRow = Math.abs(other.top - bestRow) <= 1;
    const distance = Math.abs(other.left + other.width / 2 - centre);
    if (nearerRow || (sameRow && distance < bestDistance)) {
      best = tile;
      bestRow = other.top;
      bestDistance = distance;
    }
  }
  return best;
}

// The shown items as square tiles under a heading per day; the days flow one after another, so a
// day with one photo takes one tile's width, not a row. The arrow keys move between the tiles.
export function MediaGrid({ items, openPath, onOpen }: MediaGridProps) {
  const [ref, side] = useTileSide();
  const style = side ? ({ "--tile-side": `${side}px` } as CSSProperties) : undefined;
  const onKeyDown = (event: React.KeyboardEvent<HTMLDivElement>) => {
    const from = event.target as HTMLElement;
    if (!from.classList.contains("media-tile")) return;
    const tiles = Array.from(event.currentTarget.querySelectorAll<HTMLElement>(".media-tile"));
    const next = tileInDirection(tiles, from, event.key);
    if (!next) return;
    event.preventDefault();
    next.focus();
    next.scrollIntoView?.({ block: "nearest" });
  };
  return (
    <div className="media-grid" role="group" aria-label="Фото и видео архива" ref={ref} style={style} onKeyDown={onKeyDown}>
      {groupByDay(items).map((group) => (
        <section className="day-group" key={group.key}>
          <h3 className="day-heading">{group.heading}</h3>
          <div className="tile-grid">
            {group.items.map((item) => (
              <MediaTile key={item.path} item={item} selected={item.path === openPath} onOpen={onOpen} />
            ))}
          </div>
        </section>
      ))}
    </div>
  );
}

function MediaTile({ item, selected, onOpen }: { item: ArchiveMediaItem; selected: boolean; onOpen(item: ArchiveMediaItem): void }) {
  const Icon = item.kind === "video" ? Video : ImageIcon;
  const badge = itemBadge(item);
  return (
    <button
      type="button"
      className={selected ? "media-tile selected" : "media-tile"}
      title={item.name}
      aria-label={item.name}
      aria-pressed={selected}
      onClick={() => onOpen(item)}
    >
      {item.thumbnailPath ? (
        <img className="tile-image" src={convertFileSrc(item.thumbnailPath)} alt="" loading="lazy" decoding="async" />
      ) : (
        <span className="tile-placeholder">
          <Icon size={28} aria-hidden="true" />
        </span>
      )}
      {badge && (
        <span className="tile-badge" data-testid="tile-badge">
          {badge}
        </span>
      )}
      <span className={item.kind === "video" ? "tile-caption video" : "tile-caption"}>
        {item.kind === "video" && <Video size={12} aria-hidden="true" />}
        {tileCaption(item)}
      </span>
    </button>
  );
}
