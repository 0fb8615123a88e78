import type { ReactNode } from "react";

interface SettingsPanelProps {
  title: string;
  description: string;
  children: ReactNode;
}

// One preference group of the settings: a heading and a dim description over a boxed list of
// rows, as GNOME's preference pages have them.
export function SettingsPanel({ title, description, children }: SettingsPanelProps) {
  return (
    <section className="settings-panel pref-group" aria-label={title}>
      <h2 className="pref-group-title">{title}</h2>
      <p className="pref-group-description">{description}</p>
      <div className="boxed-list">{children}</div>
    </section>
  );
}

interface PrefRowProps {
  title: string;
  subtitle?: ReactNode;
  // The row's control, on the right.
  children?: ReactNode;
  // A row whose content is more than a title and a control (a field, a list, results).
  wide?: boolean;
}

// One row of a boxed list: title and subtitle on the left, the control on the right.
export function PrefRow({ title, subtitle, children, wide = false }: PrefRowProps) {
  return (
    <div className={wide ? "pref-row wide" : "pref-row"}>
      <div className="pref-row-text">
        <span className="pref-row-title">{title}</span>
        {subtitle && <span className="pref-row-subtitle">{subtitle}</span>}
      </div>
      {children && <div className="pref-row-control">{children}</div>}
    </div>
  );
}
