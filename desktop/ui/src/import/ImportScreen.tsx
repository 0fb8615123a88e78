import type { Frame } from "../frame/useFrame";
import type { TourTarget } from "../tour/tourSteps";
import { ActivityPanel } from "./ActivityPanel";
import { SetupPanel } from "./SetupPanel";
import type { ImportRun } from "./useImportRun";

interface ImportScreenProps {
  frame: Frame;
  run: ImportRun;
  highlight: TourTarget | null;
}

// The import section: the setup panel beside the activity panel.
export function ImportScreen({ frame, run, highlight }: ImportScreenProps) {
  return (
    <div className="import-screen">
      <SetupPanel run={run} frame={frame} highlight={highlight} />
      <ActivityPanel run={run} highlight={highlight} />
    </div>
  );
}
