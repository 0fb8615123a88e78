import { useEffect, useRef, useState } from "react";

import type { ArchiveMediaItem } from "../bridge";
import { BATCH_SIZE } from "./period";

export type PreparationStatus = "queued" | "active" | "done";

export interface PreparationState {
  status: PreparationStatus;
  ready: number;
  total: number;
}

export interface YearPreparationInputs {
  archivePath: string;
  loaded: boolean;
  loading: boolean;
  year: string | null;
  yearItems: ArchiveMediaItem[];
  requestThumbnails(paths: string[]): Promise<void>;
}

export function sectionKey(archivePath: string, year: string): string {
  return `${archivePath}:${year}`;
}

// Prepares the thumbnails of the year on screen: its missing paths in batches of four, one batch
// at a time, and year sections one after another in the order they were first shown. A section is
// prepared once while the screen lives and the folder stays the same. Returns the state of every
// section, for the preparation panel.
export function useYearPreparation({
  archivePath,
  loaded,
  loading,
  year,
  yearItems,
  requestThumbnails,
}: YearPreparationInputs): Map<string, PreparationState> {
  const [states, setStates] = useState<Map<string, PreparationState>>(() => new Map());
  const started = useRef(new Set<string>());
  const sectionQueue = useRef<Promise<void>>(Promise.resolve());

  // Another folder: everything starts afresh; a preparation under way runs on, unwaited for.
  useEffect(() => {
    started.current = new Set();
    sectionQueue.current = Promise.resolve();
    setStates(new Map());
  }, [archivePath]);

  useEffect(() => {
    if (!loaded || loading || !archivePath || !year || yearItems.length === 0) return;
    const key = sectionKey(archivePath, year);
    if (started.current.has(key)) return;
    const set = (state: PreparationState) => setStates((current) => new Map(current).set(key, state));
    const missing = yearItems.filter((item) => !item.thumbnailPath).map((item) => item.path);
    const total = yearItems.length;
    if (missing.length === 0) {
      set({ status: "done", ready: total, total });
      return;
    }
    started.current.add(key);
    const initialReady = total - missing.length;
    set({ status: "queued", ready: initialReady, total });
    const run = async () => {
      set({ status: "active", ready: initialReady, total });
      for (let handled = 0; handled < missing.length; handled += BATCH_SIZE) {
        const batch = missing.slice(handled, handled + BATCH_SIZE);
        await requestThumbnails(batch);
        set({ status: "active", ready: Math.min(initialReady + handled + batch.length, total), total });
      }
      set({ status: "done", ready: total, total });
    };
    sectionQueue.current = sectionQueue.current.then(run, run);
  }, [archivePath, loaded, loading, year, yearItems, requestThumbnails]);

  return states;
}
