import { useCallback, useEffect, useMemo, useRef, useState } from "react";

import { invoke, type ArchiveMediaItem, type ArchiveThumbnailResult } from "../bridge";
import { errorText } from "../model/errorText";

// The archive listing state that the frame keeps for the archive section, because it outlives
// the screen: the items, the listing calls (only the latest answer counts) and the one queue
// through which every thumbnail call passes, one call at a time.
export interface ArchiveState {
  items: ArchiveMediaItem[];
  error: string;
  loaded: boolean;
  loading: boolean;
  // The archive path was set: the listing is no longer loaded, items and error are emptied, and
  // an answer still on its way for the old folder is dropped.
  reset(): void;
  // After an import: list the archive again if it had been listed.
  reloadIfLoaded(): void;
  // The refresh button: a new listing of the current folder.
  refresh(): void;
  // Asks the shell for the thumbnails of these paths, after every call queued before; resolves
  // when this call has ended, whatever its outcome.
  requestThumbnails(paths: string[]): Promise<void>;
}

export interface ArchiveStateInputs {
  archivePath: string;
  // The archive section is shown.
  active: boolean;
}

export function useArchiveState({ archivePath, active }: ArchiveStateInputs): ArchiveState {
  const [items, setItems] = useState<ArchiveMediaItem[]>([]);
  const [error, setError] = useState("");
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);
  const listingNumber = useRef(0);
  const thumbnailQueue = useRef<Promise<void>>(Promise.resolve());
  const pathRef = useRef(archivePath);
  pathRef.current = archivePath;

  // Forgets the listing; an answer still on its way is dropped when it comes.
  const reset = useCallback(() => {
    listingNumber.current += 1;
    setItems([]);
    setError("");
    setLoaded(false);
    setLoading(false);
  }, []);

  const list = useCallback(() => {
    const folder = pathRef.current;
    if (folder.trim() === "") {
      reset();
      return;
    }
    const number = ++listingNumber.current;
    setLoading(true);
    setError("");
    invoke<ArchiveMediaItem[]>("list_archive_media", { archivePath: folder })
      .then((answer) => {
        if (number !== listingNumber.current) return;
        setItems(answer);
        setLoaded(true);
        setError("");
      })
      .catch((failure: unknown) => {
        if (number !== listingNumber.current) return;
        setItems([]);
        setLoaded(false);
        setError(errorText(failure));
      })
      .finally(() => {
        if (number === listingNumber.current) setLoading(false);
      });
  }, [reset]);

  // Shown with a folder and nothing listed, loading or failed: list it. A failed listing waits
  // for the refresh button.
  useEffect(() => {
    if (active && archivePath.trim() !== "" && !loaded && !loading && !error) list();
  }, [active, archivePath, loaded, loading, error, list]);

  const loadedRef = useRef(loaded);
  loadedRef.current = loaded;

  // Shown again after another section: files may have been deleted or added on disk meanwhile.
  const wasActive = useRef(active);
  useEffect(() => {
    if (active && !wasActive.current && loadedRef.current) list();
    wasActive.current = active;
  }, [active, list]);
  const reloadIfLoaded = useCallback(() => {
    if (loadedRef.current) list();
  }, [list]);

  const requestThumbnails = useCallback((paths: string[]) => {
    const folder = pathRef.current;
    const unique = Array.from(new Set(paths));
    if (folder.trim() === "" || unique.length === 0) return Promise.resolve();
    const step = thumbnailQueue.current.then(() =>
      invoke<ArchiveThumbnailResult[]>("generate_archive_thumbnails", { archivePath: folder, paths: unique })
        .then((answer) => {
          if (answer.length === 0) return;
          const made = new Map(answer.map((entry) => [entry.path, entry.thumbnailPath ?? null]));
          setItems((current) =>
            current.map((item) => (made.has(item.path) ? { ...item, thumbnailPath: made.get(item.path) ?? null } : item)),
          );
        })
        .catch((failure: unknown) => {
          console.error("Thumbnail generation failed", failure);
        }),
    );
    thumbnailQueue.current = step;
    return step;
  }, []);

  return useMemo(
    () => ({ items, error, loaded, loading, reset, reloadIfLoaded, refresh: list, requestThumbnails }),
    [items, error, loaded, loading, reset, reloadIfLoaded, list, requestThumbnails],
  );
}
