import { PrefRow, SettingsPanel } from "./SettingsPanel";

export function HintsPanel({ onShowTour }: { onShowTour(): void }) {
  return (
    <SettingsPanel title="Подсказки" description="Короткое знакомство с главными местами приложения.">
      <PrefRow title="Знакомство с НОЛИКА" subtitle="Пять шагов: разделы, источник, архив и ход импорта">
        <button type="button" className="button" onClick={onShowTour}>
          Показать
        </button>
      </PrefRow>
    </SettingsPanel>
  );
}
