// The choices of the setup panel: the three sources and the three media filters.
import { Folder, Smartphone, TabletSmartphone, type LucideIcon } from "lucide-react";

import type { MediaFilter, SourceMode } from "../bridge";

export interface SourceChoice {
  mode: SourceMode;
  title: string;
  caption: string;
  icon: LucideIcon;
}

export const SOURCES: readonly SourceChoice[] = [
  { mode: "folder", title: "Папка", caption: "Файлы с диска", icon: Folder },
  { mode: "iphone", title: "iPhone", caption: "Фото и видео", icon: Smartphone },
  { mode: "android", title: "Android", caption: "Фото и видео", icon: TabletSmartphone },
];

// The source's title as messages name it.
export function sourceTitle(mode: SourceMode): string {
  return SOURCES.find((source) => source.mode === mode)?.title ?? "Папка";
}

export const FILTERS: readonly { value: MediaFilter; label: string }[] = [
  { value: "all", label: "Все" },
  { value: "photo", label: "Фото" },
  { value: "video", label: "Видео" },
];

// The filter's label as the status line names it.
export function filterLabel(filter: MediaFilter): string {
  return FILTERS.find((choice) => choice.value === filter)?.label ?? "Все";
}
