import { useCallback, useEffect, useState } from "react";

import { invoke, openFolderDialog, type AppEnvironment } from "../bridge";
import type { SectionId } from "./sections";

export const FALLBACK_APP_NAME = "НОЛИКА";

export interface Frame {
  appName: string;
  defaultArchivePath: string;
  section: SectionId;
  showSection(section: SectionId): void;
  sidebarCollapsed: boolean;
  setSidebarCollapsed(collapsed: boolean): void;
  archivePath: string;
  // Typing in an archive field or a folder chosen in the dialog.
  setArchivePath(path: string): void;
  // The archive folder dialog; a cancelled dialog changes nothing.
  chooseArchive(): Promise<void>;
}

// What the frame holds for every section: the environment, the section shown, the sidebar and
// the archive path. onArchivePathSet runs with every new path (the archive listing resets).
export function useFrame(onArchivePathSet: () => void): Frame {
  const [environment, setEnvironment] = useState<AppEnvironment | null>(null);
  const [section, showSection] = useState<SectionId>("import");
  const [sidebarCollapsed, setSidebarCollapsed] = useState(false);
  const [archivePath, setPath] = useState("");

  useEffect(() => {
    let current = true;
    invoke<AppEnvironment>("app_environment")
      .then((answer) => {
        if (!current) return;
        setEnvironment(answer);
        if (answer.default_archive_path) setPath((path) => path || answer.default_archive_path);
      })
      .catch(() => {
        // The name stays the product's and the path stays empty: the user chooses a folder.
      });
    return () => {
      current = false;
    };
  }, []);

  const setArchivePath = useCallback(
    (path: string) => {
      setPath(path);
      onArchivePathSet();
    },
    [onArchivePathSet],
  );

  const chooseArchive = useCallback(async () => {
    const chosen = await openFolderDialog({ title: "Выберите папку архива" }).catch(() => null);
    if (chosen) setArchivePath(chosen);
  }, [setArchivePath]);

  return {
    appName: environment?.app_name || FALLBACK_APP_NAME,
    defaultArchivePath: environment?.default_archive_path ?? "",
    section,
    showSection,
    sidebarCollapsed,
    setSidebarCollapsed,
    archivePath,
    setArchivePath,
    chooseArchive,
  };
}
