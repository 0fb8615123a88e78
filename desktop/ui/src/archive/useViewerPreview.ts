import { useEffect, useState } from "react";

import { invoke, type ArchiveMediaItem, type ArchiveViewerPreviewResult } from "../bridge";
import { isDirectView } from "./period";

export interface ViewerPreview {
  previewPath: string | null;
  pending: boolean;
}

interface Answer {
  key: string;
  previewPath: string | null;
}

// The large preview of the open item when the web view cannot show its file (HEIC, TIFF, DNG).
// A call is superseded as soon as the open item or the folder changes; its answer is dropped.
// Until the answer for the item on screen has come, the preview counts as pending from the very
// first frame, so the thumbnail never flashes up before the waiting placeholder.
export function useViewerPreview(archivePath: string, item: ArchiveMediaItem | null): ViewerPreview {
  const [answer, setAnswer] = useState<Answer | null>(null);
  const path = item?.path ?? null;
  const needsPreview = item !== null && item.kind === "photo" && !isDirectView(item) && archivePath !== "";
  const key = `${archivePath}\u0000${path}`;

  useEffect(() => {
    if (path === null || !needsPreview) return;
    let superseded = false;
    invoke<ArchiveViewerPreviewResult>("generate_archive_viewer_preview", { archivePath, path })
      .then((result) => {
        if (!superseded) setAnswer({ key, previewPath: result.path === path ? (result.previewPath ?? null) : null });
      })
      .catch((failure: unknown) => {
        console.error("Viewer preview generation failed", failure);
        if (!superseded) setAnswer({ key, previewPath: null });
      });
    return () => {
      superseded = true;
    };
  }, [archivePath, path, needsPreview, key]);

  const answered = answer !== null && answer.key === key;
  return {
    previewPath: answered ? answer.previewPath : null,
    pending: needsPreview && !answered,
  };
}
