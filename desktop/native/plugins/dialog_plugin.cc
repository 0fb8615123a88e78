/*
 * Offers the page a command that opens the system's folder chooser and answers with the chosen
 * path. The command reads the title at once and returns a job that shows the dialog; the reply
 * comes later, from the response handler.
 */
#include "native/plugins/dialog_plugin.h"

#include "native/asset/file_scope.h"
#include "plimber/common/text.h"

namespace sorvena {

namespace {

// What one open dialog needs until its response arrives; made just before the dialog is shown and
// deleted by the handler.
struct OpenDialog {
  GtkFileChooserNative* dialog;
  Reply reply;
  std::shared_ptr<ChosenFolders> chosen;
};

void on_response(GtkNativeDialog* dialog, gint response, gpointer data) {
  auto* open = static_cast<OpenDialog*>(data);
  // Stays null when the dialog is cancelled or closed, which is still reported as a success.
  Json answer = nullptr;
  if (response == GTK_RESPONSE_ACCEPT) {
    if (char* path = gtk_file_chooser_get_filename(GTK_FILE_CHOOSER(dialog))) {
      answer = plimber::sanitize_utf8(path);
      // The user's own choice: an archive or backup there is admitted wherever it lies.
      if (open->chosen) {
        // A path that cannot be resolved is still returned to the page, but is not added here.
        if (auto canonical = canonical_for_scope(path)) open->chosen->add(*canonical);
      }
      g_free(path);
    }
  }
  open->reply(Outcome::success(answer));
  // The toolkit does not own a native dialog, so the reference from its creation is dropped here.
  g_object_unref(open->dialog);
  delete open;
}

}  // namespace

void register_dialog_plugin(CommandTable& table, const PluginContext& context) {
  GtkWindow* parent = context.window;
  auto chosen = context.chosen_folders;
  table.add_main("plugin:dialog|open_folder", [parent, chosen](const Arguments& args) -> Job {
    std::string title = args.text("title");
    return [parent, title, chosen](const Reply& reply) {
      GtkFileChooserNative* dialog = gtk_file_chooser_native_new(
          title.c_str(), parent, GTK_FILE_CHOOSER_ACTION_SELECT_FOLDER, "Выбрать", "Отмена");
      gtk_file_chooser_set_select_multiple(GTK_FILE_CHOOSER(dialog), FALSE);
      gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog), TRUE);
      // Start where family photos live rather than in "Recent".
      gtk_file_chooser_set_current_folder(GTK_FILE_CHOOSER(dialog), g_get_home_dir());
      auto* open = new OpenDialog{dialog, reply, chosen};
      g_signal_connect(dialog, "response", G_CALLBACK(on_response), open);
      gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog));
    };
  });
}

}  // namespace sorvena
