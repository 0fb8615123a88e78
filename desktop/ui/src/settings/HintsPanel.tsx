import { Lightbulb } from "lucide-react";

import { SettingsPanel } from "./SettingsPanel";

export function HintsPanel({ onShowTour }: { onShowTour(): void }) {
  return (
    <SettingsPanel icon={Lightbulb} title="Подсказки">
      <p className="panel-text">Показать короткое знакомство с приложением еще раз.</p>
      <div className="panel-actions">
        <button type="button" className="button" onClick={onShowTour}>
          Показать
        </button>
      </div>
    </SettingsPanel>
  );
}
