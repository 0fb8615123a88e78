// The first-run tour: five steps, all on the import section. A step's target names the region
// that carries the highlight: the element with the same data-tour value ("welcome" has none).
import type { SectionId } from "../frame/sections";

export type TourTarget = "welcome" | "navigation" | "source" | "archive-folder" | "progress";

export interface TourStep {
  target: TourTarget;
  section: SectionId;
  title: string;
  text: string;
}

export const TOUR_STEPS: readonly TourStep[] = [
  {
    target: "welcome",
    section: "import",
    title: "Добро пожаловать в НОЛИКА",
    text: "Поможем сохранить фото и видео в понятный архив. Сейчас покажу самые важные места.",
  },
  {
    target: "navigation",
    section: "import",
    title: "Разделы всегда слева",
    text: "Импорт переносит файлы, Архив показывает годы и месяцы, остальные разделы будут расти дальше.",
  },
  {
    target: "source",
    section: "import",
    title: "Сначала выберите источник",
    text: "Можно взять фото из папки, с iPhone или Android. После выбора НОЛИКА поймёт, откуда переносить.",
  },
  {
    target: "archive-folder",
    section: "import",
    title: "Папка архива",
    text: "Сюда складываются семейные фото. По умолчанию это папка Сорвена в изображениях.",
  },
  {
    target: "progress",
    section: "import",
    title: "Ход импорта",
    text: "Во время переноса здесь видно прогресс, скорость, историю и временные файлы.",
  },
];
