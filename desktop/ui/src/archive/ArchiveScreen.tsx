import { useEffect, useMemo, useState, type ReactNode, type UIEvent } from "react";
import { Images, RotateCcw } from "lucide-react";

import type { ArchiveMediaItem } from "../bridge";
import { EmptyState } from "../frame/EmptyState";
import { Inspector } from "./Inspector";
import { MediaGrid } from "./MediaGrid";
import { MediaViewer } from "./MediaViewer";
import { emptyFilterText, filterItems, monthsOf, PAGE_SIZE, yearsOf, type KindFilter } from "./period";
import { PreparationPanel } from "./PreparationPanel";
import type { ArchiveState } from "./useArchiveState";
import { useDateSource } from "./useFileInfo";
import { sectionKey, useYearPreparation } from "./useYearPreparation";
import "./archive.css";

export interface ArchiveScreenProps {
  archivePath: string;
  archive: ArchiveState;
  // Completed imports in the history of this archive.
  historyCount: number;
}

// Within this distance of the end of the scrolling column, one more page is shown.
const NEAR_END_PX = 520;

// The archive section: a year at a time, its months, the kind filter, a paged grid of
// thumbnails prepared year by year, the inspector and the viewer. Everything here starts afresh
// each time the section is shown; the listing itself stays with the frame.
export function ArchiveScreen({ archivePath, archive, historyCount }: ArchiveScreenProps) {
  const { items, error, loaded, loading } = archive;
  const [chosenYear, setChosenYear] = useState("");
  const [month, setMonth] = useState("all");
  const [kind, setKind] = useState<KindFilter>("all");
  const [openItem, setOpenItem] = useState<ArchiveMediaItem | null>(null);

  const years = useMemo(() => yearsOf(items), [items]);
  const currentYear = chosenYear || years[0] || null;
  const yearItems = useMemo(
    () => (currentYear ? items.filter((item) => item.year === currentYear) : []),
    [items, currentYear],
  );
  const months = useMemo(() => monthsOf(yearItems), [yearItems]);
  // What «Состав» counts: the year or month shown, of every kind.
  const periodItems = useMemo(() => filterItems(yearItems, month, "all"), [yearItems, month]);
  const filtered = useMemo(() => filterItems(yearItems, month, kind), [yearItems, month, kind]);
  const dateSource = useDateSource(archivePath, openItem);
  // The visible count belongs to one list: new items, another year, month or kind start again at
  // one page. Held with the list it was counted for, so a click can never be undone by a reset
  // still on its way.
  const pageKey = useMemo(() => ({}), [items, currentYear, month, kind]);
  const [paging, setPaging] = useState({ key: pageKey, count: PAGE_SIZE });
  const visibleCount = paging.key === pageKey ? paging.count : PAGE_SIZE;
  const shown = filtered.slice(0, visibleCount);
  const more = filtered.length > visibleCount;

  const states = useYearPreparation({
    archivePath,
    loaded,
    loading,
    year: currentYear,
    yearItems,
    requestThumbnails: archive.requestThumbnails,
  });

  useEffect(() => setMonth("all"), [currentYear]);
  useEffect(() => {
    if (years.length === 0) setChosenYear("");
    else if (!chosenYear || !years.includes(chosenYear)) setChosenYear(years[0]);
  }, [years, chosenYear]);
  useEffect(() => {
    setOpenItem((open) => {
      if (!open) return open;
      const now = items.find((item) => item.path === open.path);
      if (!now) return null;
      return now.thumbnailPath !== open.thumbnailPath ? now : open;
    });
  }, [items]);

  const showMore = () => setPaging({ key: pageKey, count: Math.min(visibleCount + PAGE_SIZE, filtered.length) });
  const onScroll = (event: UIEvent<HTMLDivElement>) => {
    const column = event.currentTarget;
    if (more && column.scrollTop + column.clientHeight >= column.scrollHeight - NEAR_END_PX) showMore();
  };

  // Only a first listing shows the loading card: listing again keeps the grid and an open viewer
  // (its zoom, the scroll position) on screen until the answer replaces the items.
  if (loading && !loaded) {
    return (
      <div className="archive-loading">
        <div className="card loading-card">
          <span className="spinner large" aria-hidden="true" />
          <span className="loading-kicker">Подготовка</span>
          <h2 className="loading-title">Открываю архив</h2>
          <p className="loading-text">
            Сканирую папки, годы и месяцы. После этого откроется архив, а превью текущего года подготовятся в
            области сетки.
          </p>
        </div>
      </div>
    );
  }

  const section = currentYear ? states.get(sectionKey(archivePath, currentYear)) : undefined;
  const preparing =
    !error && shown.length > 0 && section !== undefined && section.status !== "done" && section.total > section.ready;
  let message: { title: string; text: string } | null = null;
  if (error) message = { title: "Архив не открылся", text: error };
  else if (!archivePath.trim())
    message = { title: "Выберите папку архива", text: "Папку можно выбрать в разделе Импорт или Настройки." };
  else if (items.length === 0)
    message = { title: "Фото пока не найдены", text: "В выбранной папке нет поддерживаемых фото или видео." };
  else if (currentYear && filtered.length === 0)
    message = { title: emptyFilterText(currentYear, month, kind), text: "Выберите другой месяц или тип файлов." };

  return (
    <div className="archive-screen">
      <div className="archive-browser" onScroll={onScroll}>
        <header className="archive-header">
          <h1 className="screen-title">
            {currentYear ? (month === "all" ? currentYear : `${currentYear} · ${month}`) : "Архив"}
          </h1>
          <button
            type="button"
            className="icon-button"
            title="Обновить архив"
            aria-label="Обновить архив"
            onClick={archive.refresh}
          >
            <RotateCcw size={18} aria-hidden="true" />
          </button>
        </header>
        <div className="period-strip" role="group" aria-label="Фильтры периода">
          <div className="chip-row" role="group" aria-label="Годы архива">
            {years.map((year) => (
              <Chip key={year} active={year === currentYear} onClick={() => setChosenYear(year)}>
                {year}
              </Chip>
            ))}
          </div>
          <div className="chip-row" role="group" aria-label="Месяцы архива">
            <Chip active={month === "all"} onClick={() => setMonth("all")}>
              Все месяцы
            </Chip>
            {months.map((name) => (
              <Chip key={name} active={name === month} onClick={() => setMonth(name)}>
                {name}
              </Chip>
            ))}
          </div>
        </div>
        {message && (
          <div className="card">
            <EmptyState icon={error ? undefined : Images} title={message.title} text={message.text} />
          </div>
        )}
        {preparing && section && <PreparationPanel state={section} />}
        {!error && shown.length > 0 && !preparing && (
          <MediaGrid items={shown} openPath={openItem?.path ?? null} onOpen={setOpenItem} />
        )}
        {more && !error && (
          <button type="button" className="button show-more" onClick={showMore}>
            Показать ещё {Math.min(PAGE_SIZE, filtered.length - visibleCount)}
          </button>
        )}
      </div>
      <Inspector
        items={periodItems}
        period={currentYear ? (month === "all" ? currentYear : `${month} ${currentYear}`) : ""}
        historyCount={historyCount}
        kind={kind}
        onKind={setKind}
        openItem={openItem}
        dateSource={dateSource}
      />
      {openItem && (
        <MediaViewer
          archivePath={archivePath}
          item={openItem}
          list={filtered}
          dateSource={dateSource}
          onClose={() => setOpenItem(null)}
          onOpen={setOpenItem}
          onRefresh={() => {
            setOpenItem(null);
            archive.refresh();
          }}
        />
      )}
    </div>
  );
}

// One year or month of the period strip; the chosen one is pressed.
function Chip({ active, onClick, children }: { active: boolean; onClick(): void; children: ReactNode }) {
  return (
    <button type="button" className={active ? "chip active" : "chip"} aria-pressed={active} onClick={onClick}>
      {children}
    </button>
  );
}
