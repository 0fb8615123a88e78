import type { ArchiveMediaItem } from "../bridge";
import { formatSize } from "../model/format";

const ROLE_LABELS: Record<string, string> = {
  primary: "основной файл",
  motion: "видео живого фото",
  raw: "RAW",
  sidecar: "сопроводительный файл",
};

// The files of the open item with their sizes, when it has more than one.
export function ItemFiles({ item }: { item: ArchiveMediaItem }) {
  const files = item.files ?? [];
  if (files.length < 2) return null;
  return (
    <ul className="item-files" aria-label="Файлы элемента">
      {files.map((file) => (
        <li key={file.path} className="item-file">
          <span className="item-file-name" title={file.name}>
            {file.name}
          </span>
          <span className="item-file-meta">
            {ROLE_LABELS[file.role] ?? file.role} · {formatSize(file.size)}
          </span>
        </li>
      ))}
    </ul>
  );
}
