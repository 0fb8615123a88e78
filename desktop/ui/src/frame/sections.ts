// The five sections of the page, in sidebar order. The settings entry sits at the bottom of the
// sidebar, the others at the top.
import { Download, Images, Settings, Sparkles, WandSparkles, type LucideIcon } from "lucide-react";

export type SectionId = "import" | "archive" | "editor" | "ai" | "settings";

export interface Section {
  id: SectionId;
  title: string;
  caption: string;
  icon: LucideIcon;
  atBottom: boolean;
}

export const SECTIONS: readonly Section[] = [
  { id: "import", title: "Импорт", caption: "iPhone, Android, папка", icon: Download, atBottom: false },
  { id: "archive", title: "Архив", caption: "Годы, месяцы, лента", icon: Images, atBottom: false },
  { id: "editor", title: "Редактор", caption: "Коллажи и версии", icon: WandSparkles, atBottom: false },
  { id: "ai", title: "AI", caption: "Фон, улучшение, идеи", icon: Sparkles, atBottom: false },
  { id: "settings", title: "Настройки", caption: "Папки и обновления", icon: Settings, atBottom: true },
];
