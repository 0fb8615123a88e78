// Whether the first-run tour has been completed, kept in the web view's local storage. Storage
// that cannot be read counts as "not completed"; failures to write are ignored.
export const TOUR_STORAGE_KEY = "nolika:onboarding:v1";
const DONE = "done";

export function tourCompleted(): boolean {
  try {
    return window.localStorage.getItem(TOUR_STORAGE_KEY) === DONE;
  } catch {
    return false;
  }
}

export function markTourCompleted(): void {
  try {
    window.localStorage.setItem(TOUR_STORAGE_KEY, DONE);
  } catch {
    // The tour shows again at the next launch; nothing else depends on it.
  }
}

export function forgetTourCompleted(): void {
  try {
    window.localStorage.removeItem(TOUR_STORAGE_KEY);
  } catch {
    // As above.
  }
}
