import { useEffect, useState } from "react";

// At this width and below the sidebar always looks collapsed, whatever its button says.
export const NARROW_WINDOW_QUERY = "(max-width: 1180px)";

function narrowQuery(): MediaQueryList | null {
  return typeof window !== "undefined" && typeof window.matchMedia === "function"
    ? window.matchMedia(NARROW_WINDOW_QUERY)
    : null;
}

// Whether the window is narrow now; follows resizes.
export function useNarrowWindow(): boolean {
  const [narrow, setNarrow] = useState(() => narrowQuery()?.matches ?? false);
  useEffect(() => {
    const query = narrowQuery();
    if (!query) return;
    const update = () => setNarrow(query.matches);
    update();
    query.addEventListener("change", update);
    return () => query.removeEventListener("change", update);
  }, []);
  return narrow;
}
