import { Database, type LucideIcon } from "lucide-react";

interface EmptyStateProps {
  title: string;
  text: string;
  icon?: LucideIcon;
}

// An empty or failed list: a dim icon, a bold title and one line, centred in at least 240 px.
export function EmptyState({ title, text, icon: Icon = Database }: EmptyStateProps) {
  return (
    <div className="empty-state">
      <Icon className="empty-icon" size={28} aria-hidden="true" />
      <p className="empty-title">{title}</p>
      <p className="empty-text">{text}</p>
    </div>
  );
}
