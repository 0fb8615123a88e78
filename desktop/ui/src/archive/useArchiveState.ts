import { useCallback, useMemo, useState } from "react";

import type { ArchiveMediaItem } from "../bridge";

// The archive listing state that the frame keeps for the archive section, because it outlives
// the screen. The frame calls reset() when the archive path is set and reloadIfLoaded() after
// an import ends; everything else about listing and thumbnails lives behind this hook and the
// screen, in this folder, and may grow here without touching the frame.
export interface ArchiveState {
  items: ArchiveMediaItem[];
  error: string;
  loaded: boolean;
  loading: boolean;
  // The archive path was set: the listing is no longer loaded, items and error are emptied.
  reset(): void;
  // After an import: list the archive again if it had been listed.
  reloadIfLoaded(): void;
}

export interface ArchiveStateInputs {
  archivePath: string;
  // The archive section is shown.
  active: boolean;
}

export function useArchiveState(_inputs: ArchiveStateInputs): ArchiveState {
  const [items, setItems] = useState<ArchiveMediaItem[]>([]);
  const [error, setError] = useState("");
  const [loaded, setLoaded] = useState(false);
  const [loading, setLoading] = useState(false);

  const reset = useCallback(() => {
    setItems([]);
    setError("");
    setLoaded(false);
    setLoading(false);
  }, []);
  // Nothing lists the archive yet, so nothing is ever loaded to reload.
  const reloadIfLoaded = useCallback(() => {}, []);

  return useMemo(
    () => ({ items, error, loaded, loading, reset, reloadIfLoaded }),
    [items, error, loaded, loading, reset, reloadIfLoaded],
  );
}
