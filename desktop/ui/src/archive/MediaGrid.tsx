import { Image as ImageIcon, Video } from "lucide-react";

import { convertFileSrc, type ArchiveMediaItem } from "../bridge";
import { groupByDay, tileCaption } from "./period";

interface MediaGridProps {
  items: ArchiveMediaItem[];
  openPath: string | null;
  onOpen(item: ArchiveMediaItem): void;
}

// The shown items as square tiles under a heading per day.
export function MediaGrid({ items, openPath, onOpen }: MediaGridProps) {
  return (
    <div className="media-grid" role="group" aria-label="Фото и видео архива">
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
      <span className={item.kind === "video" ? "tile-caption video" : "tile-caption"}>
        {item.kind === "video" && <Video size={12} aria-hidden="true" />}
        {tileCaption(item)}
      </span>
    </button>
  );
}
