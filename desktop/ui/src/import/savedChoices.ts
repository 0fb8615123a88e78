// The import choices a user expects to find again after a restart (media kind, HEIC conversion,
// move instead of copy), kept in the web view's local storage. Storage that cannot be read, or
// holds something else, gives the safe defaults; failures to write are ignored.
import type { MediaFilter } from "../bridge";

export const CHOICES_STORAGE_KEY = "nolika:import-choices:v1";

export interface SavedChoices {
  mediaFilter: MediaFilter;
  // Off unless chosen: it replaces the originals in the archive.
  convertHeicToJpeg: boolean;
  moveFiles: boolean;
}

export const DEFAULT_CHOICES: SavedChoices = { mediaFilter: "all", convertHeicToJpeg: false, moveFiles: false };

const FILTERS: readonly MediaFilter[] = ["all", "photo", "video"];

export function loadChoices(): SavedChoices {
  try {
    const value: unknown = JSON.parse(window.localStorage.getItem(CHOICES_STORAGE_KEY) ?? "null");
    if (typeof value !== "object" || value === null) return DEFAULT_CHOICES;
    const saved = value as Partial<Record<keyof SavedChoices, unknown>>;
    return {
      mediaFilter: FILTERS.includes(saved.mediaFilter as MediaFilter) ? (saved.mediaFilter as MediaFilter) : DEFAULT_CHOICES.mediaFilter,
      convertHeicToJpeg: saved.convertHeicToJpeg === true,
      moveFiles: saved.moveFiles === true,
    };
  } catch {
    return DEFAULT_CHOICES;
  }
}

export function saveChoices(choices: SavedChoices): void {
  try {
    window.localStorage.setItem(CHOICES_STORAGE_KEY, JSON.stringify(choices));
  } catch {
    // The defaults come back at the next launch; nothing else depends on it.
  }
}
