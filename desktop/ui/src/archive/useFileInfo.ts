import { useEffect, useState } from "react";

import { invoke, type ArchiveMediaItem } from "../bridge";
import { dateSourceLabel, parseFileInfo } from "../model/dateSource";

// Where the open item's date came from, asked of the journal through the shell's file_info:
// null until the answer for this item has come, and when the shell could not tell.
export function useDateSource(archivePath: string, item: ArchiveMediaItem | null): string | null {
  const [answer, setAnswer] = useState<{ key: string; label: string | null } | null>(null);
  const path = item?.path ?? null;
  const key = `${archivePath}\u0000${path}`;

  useEffect(() => {
    if (path === null || archivePath === "") return;
    let superseded = false;
    invoke<string>("file_info", { archivePath, path })
      .then((text) => dateSourceLabel(parseFileInfo(text)))
      .then(
        (label) => !superseded && setAnswer({ key, label }),
        () => !superseded && setAnswer({ key, label: null }),
      );
    return () => {
      superseded = true;
    };
  }, [archivePath, path, key]);

  return answer !== null && answer.key === key ? answer.label : null;
}
