import { PanelLeftClose, PanelLeftOpen } from "lucide-react";

import brandIcon from "../assets/brand.svg";
import { SECTIONS, type Section, type SectionId } from "./sections";

interface SidebarProps {
  active: SectionId;
  // What the button says (the user's choice).
  collapsed: boolean;
  // What the sidebar looks like: collapsed when chosen or when the window is narrow.
  compact: boolean;
  highlighted: boolean;
  onToggle(): void;
  onSelect(section: SectionId): void;
}

// The brand row (the program's icon and the collapse button) and the section list. The program's
// name is the window's header bar title, so the sidebar does not repeat it.
export function Sidebar({ active, collapsed, compact, highlighted, onToggle, onSelect }: SidebarProps) {
  const entry = (section: Section) => {
    const Icon = section.icon;
    const current = section.id === active;
    return (
      <li key={section.id}>
        <button
          type="button"
          className={current ? "nav-item active" : "nav-item"}
          aria-current={current ? "page" : undefined}
          aria-label={compact ? section.title : undefined}
          title={compact ? section.title : undefined}
          data-section={section.id}
          onClick={() => onSelect(section.id)}
        >
          <Icon className="nav-icon" size={18} aria-hidden="true" />
          {!compact && (
            <span className="nav-text">
              <span className="nav-title">{section.title}</span>
              <span className="nav-caption">{section.caption}</span>
            </span>
          )}
        </button>
      </li>
    );
  };

  return (
    <aside
      className={["sidebar", compact ? "compact" : "", highlighted ? "tour-highlight" : ""].join(" ").trim()}
      data-tour="navigation"
      aria-label="Разделы"
    >
      <div className="brand">
        {!compact && <img className="brand-icon" src={brandIcon} alt="" width={28} height={28} />}
        <button
          type="button"
          className="icon-button sidebar-toggle"
          aria-label={collapsed ? "Развернуть меню" : "Свернуть меню"}
          title={collapsed ? "Развернуть меню" : "Свернуть меню"}
          onClick={onToggle}
        >
          {collapsed ? <PanelLeftOpen size={18} aria-hidden="true" /> : <PanelLeftClose size={18} aria-hidden="true" />}
        </button>
      </div>
      <nav className="nav">
        <ul className="nav-list">{SECTIONS.filter((s) => !s.atBottom).map(entry)}</ul>
        <ul className="nav-list nav-bottom">{SECTIONS.filter((s) => s.atBottom).map(entry)}</ul>
      </nav>
    </aside>
  );
}
