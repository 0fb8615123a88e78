import type { ReactNode } from "react";
import type { LucideIcon } from "lucide-react";

interface SettingsPanelProps {
  icon: LucideIcon;
  title: string;
  children: ReactNode;
}

// One card of the settings grid: an icon, a title and the panel's own content.
export function SettingsPanel({ icon: Icon, title, children }: SettingsPanelProps) {
  return (
    <section className="card settings-panel" aria-label={title}>
      <h2 className="panel-title">
        <Icon size={18} aria-hidden="true" className="panel-icon" />
        {title}
      </h2>
      {children}
    </section>
  );
}
