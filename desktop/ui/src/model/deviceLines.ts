// The progress lines that the phone helper tools print and the backend passes on unchanged:
// "PLAN: media=… bytes=…", "STARTED: size path", "FILE_PROGRESS: done size path",
// "DOWNLOADED:", "RETRY_INCOMPLETE:", "SKIPPED_EXISTING:", "SKIPPED_IMPORTED:" (size path),
// "ERROR: path: message" and "DONE: media=… downloaded=… … bytes=…". White space after a
// prefix's colon is optional; a size may be -1 (unknown); a path may contain spaces.
import { lastPathPart } from "./paths";

export type DeviceFilePrefix = "STARTED:" | "DOWNLOADED:" | "RETRY_INCOMPLETE:" | "SKIPPED_EXISTING:" | "SKIPPED_IMPORTED:";

export interface DeviceFileLine {
  size: number;
  path: string;
  // The path's last component, which is all the page shows.
  name: string;
}

const DEVICE_FILE = /^\s*(-?\d+)\s+(.+)$/;

export function parseDeviceFileLine(line: string, prefix: DeviceFilePrefix): DeviceFileLine | null {
  if (!line.startsWith(prefix)) return null;
  const match = DEVICE_FILE.exec(line.slice(prefix.length));
  if (!match) return null;
  return { size: Number(match[1]), path: match[2], name: lastPathPart(match[2]) };
}

export interface FileProgressLine {
  done: number;
  size: number;
  name: string;
}

const FILE_PROGRESS = /FILE_PROGRESS:\s*(\d+)\s+(-?\d+)\s+(.+)$/;

export function parseFileProgress(line: string): FileProgressLine | null {
  const match = FILE_PROGRESS.exec(line);
  return match && { done: Number(match[1]), size: Number(match[2]), name: lastPathPart(match[3]) };
}

const PLAN = /PLAN:\s*media=(\d+)\s+bytes=(\d+)/;

export function parsePlan(line: string): { media: number; bytes: number } | null {
  const match = PLAN.exec(line);
  return match && { media: Number(match[1]), bytes: Number(match[2]) };
}

export interface DoneLine {
  media: number;
  downloaded: number;
  skippedExisting: number;
  skippedImported: number;
  failed: number;
  bytes: number;
}

// The counters are whole words in this order, with any text between them.
const DONE =
  /DONE:.*?\bmedia=(\d+)\b.*?\bdownloaded=(\d+)\b.*?\bskipped_existing=(\d+)\b(?:.*?\bskipped_imported=(\d+)\b)?.*?\bfailed=(\d+)\b.*?\bbytes=(\d+)\b/;

export function parseDone(line: string): DoneLine | null {
  const match = DONE.exec(line);
  if (!match) return null;
  return {
    media: Number(match[1]),
    downloaded: Number(match[2]),
    skippedExisting: Number(match[3]),
    skippedImported: match[4] === undefined ? 0 : Number(match[4]),
    failed: Number(match[5]),
    bytes: Number(match[6]),
  };
}

// The path is the shortest text before a colon: helper paths never contain one.
const ERROR = /^ERROR:\s*([^:]+):\s*(.*)$/;

export function parseDeviceError(line: string): { name: string; message: string } | null {
  const match = ERROR.exec(line);
  return match && { name: lastPathPart(match[1]), message: match[2] };
}
