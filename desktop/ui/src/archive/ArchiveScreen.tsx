import { Images } from "lucide-react";

import { EmptyState } from "../frame/EmptyState";
import type { ArchiveState } from "./useArchiveState";

export interface ArchiveScreenProps {
  archivePath: string;
  archive: ArchiveState;
  // Sessions in the import history of this archive.
  historyCount: number;
}

// The archive section. It only says where the archive is until browsing arrives.
export function ArchiveScreen({ archivePath }: ArchiveScreenProps) {
  return (
    <div className="screen">
      <header className="screen-header">
        <h1 className="screen-title">Архив</h1>
        <p className="screen-subtitle">{archivePath || "Папка архива не выбрана"}</p>
      </header>
      <div className="card">
        <EmptyState
          icon={Images}
          title="Просмотр архива скоро появится"
          text="Здесь будут годы, месяцы и лента фото и видео из папки архива."
        />
      </div>
    </div>
  );
}
