import { Image as ImageIcon, Video } from "lucide-react";

import { convertFileSrc, type ArchiveMediaItem } from "../bridge";
import { formatSize } from "../model/format";
import { IMPORTS, pluralForm } from "../model/plural";
import { ItemFiles } from "./ItemFiles";
import { dateLabel, isDirectView, type KindFilter } from "./period";

interface InspectorProps {
  // The year or month shown.
  items: ArchiveMediaItem[];
  // Its name: "2024", "Май 2024".
  period: string;
  historyCount: number;
  kind: KindFilter;
  onKind(kind: KindFilter): void;
  openItem: ArchiveMediaItem | null;
  // Where the open item's date came from, once the journal has answered.
  dateSource: string | null;
}

const KINDS: { value: KindFilter; label: string }[] = [
  { value: "all", label: "Все" },
  { value: "photo", label: "Фото" },
  { value: "video", label: "Видео" },
];

// The column beside the grid: the kind filter, what the period shown holds, and the open item.
export function Inspector({ items, period, historyCount, kind, onKind, openItem, dateSource }: InspectorProps) {
  const photos = items.filter((item) => item.kind === "photo").length;
  const videos = items.filter((item) => item.kind === "video").length;
  const figures = [
    { value: items.length, label: "всего" },
    { value: photos, label: "фото" },
    { value: videos, label: "видео" },
    { value: historyCount, label: pluralForm(historyCount, IMPORTS) },
  ];
  return (
    <aside className="archive-inspector" aria-label="Фильтры и сведения архива">
      <section className="card inspector-card">
        <h2 className="inspector-title">Тип файлов</h2>
        <div className="segmented" role="group" aria-label="Типы файлов">
          {KINDS.map((entry) => (
            <button
              key={entry.value}
              type="button"
              className={entry.value === kind ? "segment selected" : "segment"}
              aria-pressed={entry.value === kind}
              onClick={() => onKind(entry.value)}
            >
              {entry.label}
            </button>
          ))}
        </div>
      </section>
      <section className="card inspector-card">
        <h2 className="inspector-title">Состав</h2>
        {period && <p className="inspector-subtitle">{period}</p>}
        <div className="archive-figures">
          {figures.map((figure) => (
            <div className="archive-figure" key={figure.label}>
              <strong className="archive-figure-value">{figure.value}</strong>
              <span className="archive-figure-label">{figure.label}</span>
            </div>
          ))}
        </div>
      </section>
      {openItem && <OpenItemPanel item={openItem} dateSource={dateSource} />}
    </aside>
  );
}

function OpenItemPanel({ item, dateSource }: { item: ArchiveMediaItem; dateSource: string | null }) {
  const Icon = item.kind === "video" ? Video : ImageIcon;
  const picture = item.thumbnailPath ?? (isDirectView(item) ? item.path : null);
  return (
    <section className="card inspector-card open-item" aria-label="Открытый файл">
      <span className="open-kind">{item.kind === "video" ? "Видео" : "Фото"}</span>
      <strong className="open-name" title={item.name}>
        {item.name}
      </strong>
      <span className="open-meta">
        {dateLabel(item)} · {formatSize(item.size)}
      </span>
      {dateSource && (
        <span className="open-date-source" data-testid="inspector-date-source">
          {dateSource}
        </span>
      )}
      <ItemFiles item={item} />
      <div className="open-picture">
        {picture ? (
          <img src={convertFileSrc(picture)} alt="" decoding="async" />
        ) : (
          <Icon size={42} aria-hidden="true" />
        )}
      </div>
    </section>
  );
}
