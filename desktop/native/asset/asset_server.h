// The asset protocol: local files served to the page over loopback HTTP, because the web view
// cannot play video from a custom scheme. Listens on 127.0.0.1 at a random port; every URL
// carries a random per-launch token. Only files allowed by asset_path_allowed (below the home
// folder or a folder the user chose) are served
// (checked before opening and again on what was actually opened); everything else is 403.
// Single byte ranges get 206, ranges past the end 416.
// The server runs on a thread of its own with its own main context, so disk reads never stall
// the window. start() and the destructor are called from one thread; base_url() from any.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "native/asset/chosen_folders.h"

namespace sorvena {

class AssetServer {
 public:
  // home: the canonical home folder (nothing: only the chosen folders are served). page_origin:
  // sent as Access-Control-Allow-Origin. chosen: read on every request (may be null). Throws
  // std::runtime_error when it cannot listen.
  static std::unique_ptr<AssetServer> start(std::optional<std::filesystem::path> home,
                                            std::string page_origin,
                                            std::shared_ptr<const ChosenFolders> chosen = nullptr);
  ~AssetServer();

  AssetServer(const AssetServer&) = delete;
  AssetServer& operator=(const AssetServer&) = delete;

  // "http://127.0.0.1:<port>/<token>/": the page appends the percent-encoded absolute path.
  const std::string& base_url() const { return base_url_; }

  struct State;

 private:
  AssetServer() = default;
  std::unique_ptr<State> state_;
  std::string base_url_;
};

}  // namespace sorvena
