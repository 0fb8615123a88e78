#include "native/window/main_window.h"

#include "native/base/config.h"

namespace sorvena {

namespace {

void center_on_screen(GtkWindow* window) {
  GdkDisplay* display = gtk_widget_get_display(GTK_WIDGET(window));
  GdkWindow* surface = gtk_widget_get_window(GTK_WIDGET(window));
  GdkMonitor* monitor = nullptr;
  if (display && surface) monitor = gdk_display_get_monitor_at_window(display, surface);
  if (!monitor && display) monitor = gdk_display_get_primary_monitor(display);
  if (!monitor && display && gdk_display_get_n_monitors(display) > 0)
    monitor = gdk_display_get_monitor(display, 0);
  if (!monitor) {
    gtk_window_set_position(window, GTK_WIN_POS_CENTER);
    return;
  }
  GdkRectangle area;
  gdk_monitor_get_workarea(monitor, &area);
  int width = config::kWindowWidth, height = config::kWindowHeight;
  if (surface) {
    // The whole frame counts for centring: the header bar, and a frame a window manager draws.
    // The resize border the window draws round itself does not: the position given to
    // gtk_window_move is inside it.
    GdkRectangle frame;
    gdk_window_get_frame_extents(surface, &frame);
    int content_width = 0, content_height = 0;
    gtk_window_get_size(window, &content_width, &content_height);
    const int border = gtk_window_get_titlebar(window) && frame.width > content_width
                           ? (frame.width - content_width) / 2
                           : 0;
    if (frame.width > 0 && frame.height > 0) {
      width = frame.width - 2 * border;
      height = frame.height - 2 * border;
    }
  }
  gtk_window_move(window, area.x + (area.width - width) / 2, area.y + (area.height - height) / 2);
}

// The window is watched through a weak pointer: once closed it is finalised and left alone.
gboolean normalize_again(gpointer data) {
  auto* slot = static_cast<GtkWindow**>(data);
  if (*slot) {
    g_object_remove_weak_pointer(G_OBJECT(*slot), reinterpret_cast<gpointer*>(slot));
    normalize_main_window_size(*slot);
  }
  delete slot;
  return G_SOURCE_REMOVE;
}

}  // namespace

GtkWindow* create_main_window(GtkWidget* content) {
  GtkWindow* window = GTK_WINDOW(gtk_window_new(GTK_WINDOW_TOPLEVEL));
  gtk_window_set_title(window, config::kProductName);
  gtk_window_set_role(window, config::kWindowLabel);
  gtk_window_set_default_size(window, config::kWindowWidth, config::kWindowHeight);
  gtk_window_set_position(window, GTK_WIN_POS_CENTER);
  gtk_window_set_resizable(window, TRUE);
  gtk_window_set_decorated(window, TRUE);
  // The GNOME title bar, drawn by the window itself: the product's name and the close button.
  // The requested sizes stay the web view's: GTK adds the header bar's height to them.
  GtkWidget* header = gtk_header_bar_new();
  gtk_header_bar_set_title(GTK_HEADER_BAR(header), config::kProductName);
  gtk_header_bar_set_show_close_button(GTK_HEADER_BAR(header), TRUE);
  gtk_window_set_titlebar(window, header);
  // The smallest size is the page's: hints on the window would count the header bar and the
  // border the window draws itself, and leave the page smaller.
  gtk_widget_set_size_request(content, config::kWindowMinWidth, config::kWindowMinHeight);
  gtk_container_add(GTK_CONTAINER(window), content);
  return window;
}

void normalize_main_window_size(GtkWindow* window) {
  gtk_window_unfullscreen(window);
  gtk_window_unmaximize(window);
  gtk_window_resize(window, config::kWindowWidth, config::kWindowHeight);
  gtk_widget_show_all(GTK_WIDGET(window));
  center_on_screen(window);
  gtk_window_present(window);
}

void normalize_main_window(GtkWindow* window) {
  if (!window) return;
  normalize_main_window_size(window);
  auto* slot = new GtkWindow*(window);
  g_object_add_weak_pointer(G_OBJECT(window), reinterpret_cast<gpointer*>(slot));
  g_timeout_add(300, normalize_again, slot);
}

}  // namespace sorvena
