// Records exchanged with the shell. Keys and their order are the shell's; see the commands'
// documentation in desktop/native.

export interface AppEnvironment {
  app_name: string;
  default_archive_path: string;
}

export type SourceMode = "folder" | "iphone" | "android";
export type MediaFilter = "all" | "photo" | "video";

export interface ImportRequest {
  sourceMode: SourceMode;
  sourcePath: string;
  archivePath: string;
  mediaFilter: MediaFilter;
  moveFiles: boolean;
  convertHeicToJpeg: boolean;
  fullDeviceCheck: boolean;
  // Every new file also into this backup archive; absent when imports do not back up.
  backupPath?: string;
}

export interface ImportResult {
  success: boolean;
  code: number | null;
  stdout: string;
  stderr: string;
  stopped: boolean;
}

export interface ImportLogLine {
  stream: "stdout" | "stderr";
  line: string;
}

export interface ImportFinished {
  result: ImportResult;
}

export interface TempStagingItem {
  path: string;
  source: string;
  files: number;
  size: number;
  modifiedMs: number;
}

export interface ArchiveMediaItem {
  path: string;
  thumbnailPath: string | null;
  name: string;
  kind: string;
  year: string;
  month: string;
  day: string;
  size: number;
  modifiedMs: number;
  // The item's companions (absent from older shells): a Live Photo's clip, whether a JPEG holds
  // its clip by its XMP (a motion photo), the raw file of a raw + JPEG pair, sidecars, and every
  // file of the item with its size.
  motionPath?: string | null;
  motionPhoto?: boolean;
  rawPath?: string | null;
  sidecars?: string[];
  files?: ArchiveItemFile[];
}

export interface ArchiveItemFile {
  path: string;
  name: string;
  role: "primary" | "motion" | "raw" | "sidecar";
  size: number;
}

export interface ArchiveThumbnailResult {
  path: string;
  thumbnailPath: string | null;
}

export interface ArchiveViewerPreviewResult {
  path: string;
  previewPath: string | null;
}

export interface UpdateInfo {
  version: string;
  currentVersion: string;
  date: string;
  body: string;
  // The system's package manager owns the program: the update is only announced.
  throughPackageManager?: boolean;
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number | null } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: "Finished" };

export interface BridgeEvent<T> {
  event: string;
  id: number;
  payload: T;
}

export type UnlistenFn = () => void;

// What the shell injects into the page as window.__SORVENA__.
export interface BridgeHub {
  assetBase: string;
  invoke(command: string, args?: Record<string, unknown>): Promise<unknown>;
  listen(event: string, handler: (event: BridgeEvent<unknown>) => void): number;
  unlisten(id: number): void;
  emit(event: string, payload: unknown): void;
}

declare global {
  interface Window {
    __SORVENA__?: BridgeHub;
  }
}
