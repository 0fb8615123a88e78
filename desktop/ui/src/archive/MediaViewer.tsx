import { useEffect, useRef, useState } from "react";
import { ChevronLeft, ChevronRight, Image as ImageIcon, ImageOff, X, ZoomIn, ZoomOut } from "lucide-react";

import { convertFileSrc, type ArchiveMediaItem } from "../bridge";
import { formatSize } from "../model/format";
import { clampZoom, dateLabel, isDirectView, ZOOM_MAX, ZOOM_MIN, ZOOM_STEP } from "./period";
import { ItemFiles } from "./ItemFiles";
import { LiveButton, LiveVideo, useLivePlayback } from "./LivePlayback";
import { useViewerPreview } from "./useViewerPreview";

interface MediaViewerProps {
  archivePath: string;
  item: ArchiveMediaItem;
  // The filtered list the viewer steps through.
  list: ArchiveMediaItem[];
  // Where the date came from, once the journal has answered.
  dateSource: string | null;
  onClose(): void;
  onOpen(item: ArchiveMediaItem): void;
  // «Обновить архив», for a file that is gone from the disk.
  onRefresh(): void;
}

// One photo or video over the screen: black behind it, as large as the window allows, with zoom
// for photos, previous and next through the filtered list (wrapping at both ends), and keys.
export function MediaViewer({ archivePath, item, list, dateSource, onClose, onOpen, onRefresh }: MediaViewerProps) {
  const [zoom, setZoom] = useState(1);
  // The file could not be loaded: it was deleted or moved on disk after the listing.
  const [missing, setMissing] = useState<string | null>(null);
  const preview = useViewerPreview(archivePath, item);
  const live = useLivePlayback(item);
  const index = list.findIndex((entry) => entry.path === item.path);
  const inList = index >= 0;
  const isPhoto = item.kind !== "video";

  // A new picture starts at 100 %; the same one keeps its zoom when the listing is read again.
  useEffect(() => setZoom(1), [item.path]);
  useEffect(() => setMissing(null), [item.path]);

  // Keys and focus belong to the dialog while it is open; closing gives focus back to the tile.
  const closeButton = useRef<HTMLButtonElement>(null);
  useEffect(() => {
    const before = document.activeElement instanceof HTMLElement ? document.activeElement : null;
    closeButton.current?.focus();
    return () => before?.focus();
  }, []);

  const step = (delta: number) => {
    if (!inList || list.length === 0) return;
    // At once, so the next picture never shows for a frame at this one's zoom.
    setZoom(1);
    onOpen(list[(index + delta + list.length) % list.length]);
  };
  const zoomBy = (delta: number) => setZoom((current) => clampZoom(current + delta));

  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.key === "Escape") onClose();
      else if (event.key === "ArrowLeft") step(-1);
      else if (event.key === "ArrowRight") step(1);
      else if (!isPhoto) return;
      else if (event.key === "+" || event.key === "=") zoomBy(ZOOM_STEP);
      else if (event.key === "-") zoomBy(-ZOOM_STEP);
      else if (event.key === "0") setZoom(1);
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  });

  return (
    <div
      className="viewer-backdrop"
      onMouseDown={(event) => {
        if (event.target === event.currentTarget) onClose();
      }}
    >
      <div className="viewer" role="dialog" aria-modal="true" aria-label="Просмотр оригинала">
        <header className="viewer-bar">
          <div className="viewer-title">
            <strong className="viewer-name">{item.name}</strong>
            <span className="viewer-meta">
              {dateLabel(item)} · {formatSize(item.size)}
              {dateSource && (
                <>
                  {" · "}
                  <span data-testid="viewer-date-source">{dateSource}</span>
                </>
              )}
            </span>
            <ItemFiles item={item} />
          </div>
          <button
            type="button"
            className="viewer-button"
            title="Закрыть"
            aria-label="Закрыть"
            ref={closeButton}
            onClick={onClose}
          >
            <X size={20} aria-hidden="true" />
          </button>
        </header>
        <div className="viewer-stage">
          {missing === item.path ? (
            <div className="viewer-placeholder viewer-missing" role="alert">
              <ImageOff size={54} aria-hidden="true" />
              <span>Файл не найден: {item.name} — обновите архив</span>
              <button type="button" className="viewer-button viewer-refresh" onClick={onRefresh}>
                Обновить архив
              </button>
            </div>
          ) : live.playing ? (
            <LiveVideo live={live} />
          ) : (
            <Stage
              item={item}
              zoom={zoom}
              previewPath={preview.previewPath}
              pending={preview.pending}
              onMissing={() => setMissing(item.path)}
            />
          )}
          {inList && list.length > 1 && (
            <>
              <button
                type="button"
                className="viewer-step previous"
                title="Предыдущий файл"
                aria-label="Предыдущий файл"
                onClick={() => step(-1)}
              >
                <ChevronLeft size={28} aria-hidden="true" />
              </button>
              <button
                type="button"
                className="viewer-step next"
                title="Следующий файл"
                aria-label="Следующий файл"
                onClick={() => step(1)}
              >
                <ChevronRight size={28} aria-hidden="true" />
              </button>
            </>
          )}
        </div>
        <footer className="viewer-foot">
          {isPhoto ? (
            <div className="zoom-bar" role="group" aria-label="Увеличение">
              <button
                type="button"
                className="viewer-button"
                title="Уменьшить"
                aria-label="Уменьшить"
                disabled={zoom <= ZOOM_MIN}
                onClick={() => zoomBy(-ZOOM_STEP)}
              >
                <ZoomOut size={18} aria-hidden="true" />
              </button>
              <button type="button" className="viewer-button zoom-value" title="Показать целиком" onClick={() => setZoom(1)}>
                {Math.round(zoom * 100)}%
              </button>
              <button
                type="button"
                className="viewer-button"
                title="Увеличить"
                aria-label="Увеличить"
                disabled={zoom >= ZOOM_MAX}
                onClick={() => zoomBy(ZOOM_STEP)}
              >
                <ZoomIn size={18} aria-hidden="true" />
              </button>
            </div>
          ) : (
            <span />
          )}
          <LiveButton live={live} />
          {inList && (
            <span className="viewer-position">
              {index + 1} из {list.length}
            </span>
          )}
        </footer>
      </div>
    </div>
  );
}

interface StageProps {
  item: ArchiveMediaItem;
  zoom: number;
  previewPath: string | null;
  pending: boolean;
  // The original itself could not be loaded.
  onMissing(): void;
}

function Stage({ item, zoom, previewPath, pending, onMissing }: StageProps) {
  if (item.kind === "video") {
    return (
      <video
        className="viewer-video"
        key={item.path}
        src={convertFileSrc(item.path)}
        controls
        preload="metadata"
        onError={onMissing}
      />
    );
  }
  const source = isDirectView(item) ? item.path : (previewPath ?? (pending ? null : item.thumbnailPath));
  if (source) {
    return (
      <img
        className="viewer-image"
        key={source}
        src={convertFileSrc(source)}
        alt={item.name}
        style={{ transform: `scale(${zoom})` }}
        // Only the original's own failure says the file is gone; a preview's or thumbnail's does not.
        onError={source === item.path ? onMissing : undefined}
      />
    );
  }
  if (pending) {
    return (
      <div className="viewer-placeholder">
        <span className="spinner" aria-hidden="true" />
        <span>Готовлю крупный просмотр</span>
      </div>
    );
  }
  return (
    <div className="viewer-placeholder">
      <ImageIcon size={54} aria-hidden="true" />
    </div>
  );
}
