import { useEffect, useState } from "react";

import { invoke, type ArchiveMediaItem, type ArchiveViewerPreviewResult } from "../bridge";
import { isDirectView } from "./period";

export interface ViewerPreview {
  previewPath: string | null;
  pending: boolean;
}

// The large preview of the open item when the web view cannot show its file (HEIC, TIFF, DNG).
// A call is superseded as soon as the open item or the folder changes; its answer is dropped.
export function useViewerPreview(archivePath: string, item: ArchiveMediaItem | null): ViewerPreview {
  const [previewPath, setPreviewPath] = useState<string | null>(null);
  const [pending, setPending] = useState(false);
  const path = item?.path ?? null;
  const needsPreview = item !== null && item.kind === "photo" && !isDirectView(item);

  useEffect(() => {
    setPreviewPath(null);
    setPending(false);
    if (path === null || !needsPreview || !archivePath) return;
    let superseded = false;
    setPending(true);
    invoke<ArchiveViewerPreviewResult>("generate_archive_viewer_preview", { archivePath, path })
      .then((answer) => {
        if (!superseded && answer.path === path) setPreviewPath(answer.previewPath ?? null);
      })
      .catch((failure: unknown) => console.error("Viewer preview generation failed", failure))
      .finally(() => {
        if (!superseded) setPending(false);
      });
    return () => {
      superseded = true;
    };
  }, [archivePath, path, needsPreview]);

  return { previewPath, pending };
}
