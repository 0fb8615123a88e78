import { useEffect } from "react";
import { Sparkles, WandSparkles } from "lucide-react";

import { ArchiveScreen } from "./archive/ArchiveScreen";
import { useArchiveState } from "./archive/useArchiveState";
import { PlaceholderScreen } from "./frame/PlaceholderScreen";
import { Sidebar } from "./frame/Sidebar";
import { useFrame } from "./frame/useFrame";
import { useNarrowWindow } from "./frame/useNarrowWindow";
import { ImportScreen } from "./import/ImportScreen";
import { useImportRun } from "./import/useImportRun";
import { isBusy } from "./model/runEnd";
import { SettingsScreen } from "./settings/SettingsScreen";
import { TourOverlay } from "./tour/TourOverlay";
import { useTour } from "./tour/useTour";
import { useUpdateCheck } from "./update/useUpdateCheck";

// The sections that are still to come.
const PLACEHOLDERS = {
  editor: {
    heading: "Редактор",
    icon: WandSparkles,
    title: "Редактор в разработке",
    text: "Здесь появятся коллажи, простая коррекция и версии файлов. Оригиналы останутся нетронутыми.",
  },
  ai: {
    heading: "AI",
    icon: Sparkles,
    title: "AI-раздел в разработке",
    text: "Позже здесь будут улучшение фото, удаление фона и AI-идеи для семейного архива.",
  },
} as const;

// The root view: the state every section shares, the sidebar, the section shown and the tour.
export function App() {
  const narrow = useNarrowWindow();
  const tour = useTour();
  const update = useUpdateCheck();
  // The archive state needs the path and the path's setter resets the archive state; the
  // frame takes the reset as a callback and the archive hook reads the path from the frame.
  const frame = useFrame(() => archive.reset());
  const archive = useArchiveState({ archivePath: frame.archivePath, active: frame.section === "archive" });
  const run = useImportRun({
    archivePath: frame.archivePath,
    reloadArchive: archive.reloadIfLoaded,
    archiveShown: frame.section === "archive",
  });

  // While the tour runs, its step's section is shown with the sidebar expanded.
  const { showSection, setSidebarCollapsed } = frame;
  useEffect(() => {
    if (!tour.visible) return;
    showSection(tour.current.section);
    setSidebarCollapsed(false);
  }, [tour.visible, tour.current, showSection, setSidebarCollapsed]);

  const finishTour = () => {
    tour.finish();
    frame.showSection("import");
  };
  const restartTour = () => {
    tour.restart();
    frame.showSection("import");
    frame.setSidebarCollapsed(false);
  };

  // The window's title is the program's name (the header bar shows it).
  useEffect(() => {
    document.title = frame.appName;
  }, [frame.appName]);

  const compact = frame.sidebarCollapsed || narrow;
  const highlight = tour.visible ? tour.current.target : null;

  return (
    <>
      <div className={compact ? "app-frame compact" : "app-frame"} inert={tour.visible}>
        <Sidebar
          active={frame.section}
          collapsed={frame.sidebarCollapsed}
          compact={compact}
          highlighted={highlight === "navigation"}
          onToggle={() => frame.setSidebarCollapsed(!frame.sidebarCollapsed)}
          onSelect={frame.showSection}
        />
        <main className="content" data-section={frame.section}>
          {frame.section === "import" && <ImportScreen frame={frame} run={run} highlight={highlight} />}
          {frame.section === "archive" && (
            <ArchiveScreen
              archivePath={frame.archivePath}
              archive={archive}
              historyCount={run.state.history.filter((session) => session.status === "completed").length}
            />
          )}
          {frame.section in PLACEHOLDERS && <PlaceholderScreen {...PLACEHOLDERS[frame.section as keyof typeof PLACEHOLDERS]} />}
          {frame.section === "settings" && (
            <SettingsScreen
              archivePath={frame.archivePath}
              defaultArchivePath={frame.defaultArchivePath}
              onArchivePathChange={frame.setArchivePath}
              onChooseArchive={() => void frame.chooseArchive()}
              update={update}
              onShowTour={restartTour}
              importBusy={isBusy(run.state.runState)}
            />
          )}
        </main>
      </div>
      {tour.visible && <TourOverlay tour={{ ...tour, finish: finishTour }} />}
    </>
  );
}
