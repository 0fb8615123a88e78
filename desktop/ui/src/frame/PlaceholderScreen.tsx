import type { LucideIcon } from "lucide-react";

import { EmptyState } from "./EmptyState";

interface PlaceholderScreenProps {
  heading: string;
  title: string;
  text: string;
  icon: LucideIcon;
}

// A section that is still to come: its name and what it will hold.
export function PlaceholderScreen({ heading, title, text, icon }: PlaceholderScreenProps) {
  return (
    <div className="screen">
      <header className="screen-header">
        <h1 className="screen-title">{heading}</h1>
      </header>
      <div className="card">
        <EmptyState icon={icon} title={title} text={text} />
      </div>
    </div>
  );
}
