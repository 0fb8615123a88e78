// The one window, labelled "main": title "НОЛИКА", a GTK header bar (client-side decorations)
// titled "НОЛИКА" with the close button, the page 1240 x 740 below it, at least 980 x 640, no
// upper limit. The set-up step puts it into its normal state at once and again 300 ms later, whatever
// size, place or full-screen state the system restored. Main thread.
#pragma once

#include <gtk/gtk.h>

namespace sorvena {

// A new top-level window holding `content` (the web view), not shown yet.
GtkWindow* create_main_window(GtkWidget* content);

// Leave full screen, un-maximise, 1240 x 740, show, centre, focus. Each request is made whatever
// became of the one before.
void normalize_main_window_size(GtkWindow* window);

// The set-up step: the normal state now and once more 300 ms later (the window may be gone by
// then; nothing happens in that case).
void normalize_main_window(GtkWindow* window);

}  // namespace sorvena
