import { useEffect, useState } from "react";
import { FolderOpen } from "lucide-react";

import brandIcon from "./assets/brand.svg";
import { invoke, type AppEnvironment } from "./bridge";

const FALLBACK_NAME = "НОЛИКА";

// The application frame. For now it shows who it is and where the archive goes by default.
export function App() {
  const [environment, setEnvironment] = useState<AppEnvironment | null>(null);
  const [failed, setFailed] = useState(false);

  useEffect(() => {
    let current = true;
    invoke<AppEnvironment>("app_environment")
      .then((answer) => {
        if (current) setEnvironment(answer);
      })
      .catch(() => {
        if (current) setFailed(true);
      });
    return () => {
      current = false;
    };
  }, []);

  const name = environment?.app_name || FALLBACK_NAME;
  const archive = environment?.default_archive_path ?? "";

  return (
    <div className="app-frame">
      <aside className="sidebar">
        <div className="brand">
          <img className="brand-icon" src={brandIcon} alt="" width={28} height={28} />
          <span className="brand-name" data-testid="app-name">
            {name}
          </span>
        </div>
      </aside>
      <main className="content">
        <h1>Семейный архив фото и видео</h1>
        <section className="panel">
          <h2>
            <FolderOpen aria-hidden="true" size={18} /> Папка архива по умолчанию
          </h2>
          {archive ? (
            <p className="archive-path" data-testid="default-archive-path">
              {archive}
            </p>
          ) : (
            <p className="muted">{failed ? "Не удалось получить папку архива." : "Загрузка..."}</p>
          )}
        </section>
      </main>
    </div>
  );
}
