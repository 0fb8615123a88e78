import { useRef, useState } from "react";

import { archivePlaceholder } from "../frame/archivePath";
import { useFittedPath } from "../frame/useFittedPath";
import { PrefRow, SettingsPanel } from "./SettingsPanel";

interface ArchiveFolderPanelProps {
  archivePath: string;
  defaultArchivePath: string;
  onArchivePathChange(path: string): void;
  onChooseArchive(): void;
}

// The archive folder: typed in or chosen; out of focus the field shows the path's start and end.
export function ArchiveFolderPanel({ archivePath, defaultArchivePath, onArchivePathChange, onChooseArchive }: ArchiveFolderPanelProps) {
  const field = useRef<HTMLInputElement>(null);
  const [focused, setFocused] = useState(false);
  const fitted = useFittedPath(field, archivePath);
  return (
    <SettingsPanel title="Папка архива" description="Сюда НОЛИКА раскладывает фото и видео по годам, месяцам и дням.">
      <PrefRow title="Папка" wide>
        <input
          ref={field}
          className="input"
          aria-label="Папка архива"
          title={archivePath}
          value={focused ? archivePath : fitted}
          placeholder={archivePlaceholder(defaultArchivePath)}
          spellCheck={false}
          onFocus={() => setFocused(true)}
          onBlur={() => setFocused(false)}
          onChange={(event) => onArchivePathChange(event.target.value)}
        />
        <button type="button" className="button" onClick={onChooseArchive}>
          Выбрать
        </button>
      </PrefRow>
    </SettingsPanel>
  );
}
