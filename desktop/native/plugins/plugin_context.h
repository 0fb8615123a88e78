// What the platform plug-ins need from the application: the window (parent of dialogs), a way
// to send events to the page (any thread) and the program's own command line (for restart).
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "native/asset/chosen_folders.h"
#include "native/bridge/arguments.h"

namespace sorvena {

struct PluginContext {
  GtkWindow* window = nullptr;
  std::function<void(const std::string& event, const Json& payload)> emit;
  std::vector<std::string> argv;
  std::function<void(int code)> quit;  // ends the application the way closing the window does
  // Every folder picked in the folder dialog is added here (may be null).
  std::shared_ptr<ChosenFolders> chosen_folders;
};

}  // namespace sorvena
