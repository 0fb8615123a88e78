import { useCallback, useRef, useState } from "react";

import { checkUpdate, downloadAndInstall, relaunch } from "../bridge";
import { runUpdateCheck, type Updater } from "./updateCheck";
import { UPDATE_TEXTS } from "./updateTexts";

const SHELL_UPDATER: Updater = { check: checkUpdate, downloadAndInstall, relaunch };

export interface UpdateCheck {
  busy: boolean;
  status: string;
  // A failure's technical detail, folded under «Подробности»; "" otherwise.
  detail: string;
  // Ignored while a check runs.
  check(): void;
}

export function useUpdateCheck(updater: Updater = SHELL_UPDATER): UpdateCheck {
  const [busy, setBusy] = useState(false);
  const [status, setStatus] = useState(UPDATE_TEXTS.notChecked());
  const [detail, setDetail] = useState("");
  const running = useRef(false);

  const check = useCallback(() => {
    if (running.current) return;
    running.current = true;
    setBusy(true);
    void runUpdateCheck(updater, (text, folded = "") => {
      setStatus(text);
      setDetail(folded);
    }).finally(() => {
      running.current = false;
      setBusy(false);
    });
  }, [updater]);

  return { busy, status, detail, check };
}
