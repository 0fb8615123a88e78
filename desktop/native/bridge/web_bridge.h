// The command bridge between the page and native code, on the web view's script message
// channel "sorvena". A script injected at document start gives the page window.__SORVENA__:
// invoke(command, args) -> Promise (resolves with the value, rejects with the error text),
// listen(event, handler) -> id, unlisten(id), assetBase (for file URLs), emit (used by us).
// Messages are accepted only while the view shows the page's own origin; navigation elsewhere
// is refused, so no foreign document ever reaches the channel.
// Construct and call from the main thread, except emit(), which is safe from any thread.
#pragma once

#include <webkit2/webkit2.h>

#include <string>
#include <string_view>

#include "native/bridge/command_table.h"
#include "native/bridge/main_thread_queue.h"
#include "native/bridge/script_batch.h"

namespace sorvena {

class WebBridge {
 public:
  // Installs the injected script and the message channel on the view's content manager, and the
  // navigation guard on the view. The bridge must outlive the view.
  WebBridge(WebKitWebView* view, const CommandTable& commands, MainThreadQueue& main, std::string page_origin,
            std::string asset_base_url);
  WebBridge(const WebBridge&) = delete;
  WebBridge& operator=(const WebBridge&) = delete;

  // Sends an event to every listener of the page. Any thread; failures are ignored. Events sent
  // before the main loop's next turn reach the page together, in order.
  void emit(const std::string& event, const Json& payload);

  // True when the URI belongs to the page's own origin.
  static bool same_origin(const std::string& uri, const std::string& origin);

 private:
  static gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                             gpointer self);
  static gboolean on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  WebKitWebView* view_;
  const CommandTable& commands_;
  MainThreadQueue& main_;
  std::string origin_;
  ScriptBatch scripts_;
};

// One message from the page, read from its JSON text: the command and its arguments, or the
// Russian refusal. A message nested deeper than kMaxMessageDepth is refused before it is parsed.
struct BridgeMessage {
  std::string command;
  Json args;
  std::string refusal;  // empty when the message can be dispatched
};
BridgeMessage read_bridge_message(std::string_view text);

// The reply envelope the page's hub reads: {"value": ...} or {"error": ..., "detail"?: ...}.
std::string reply_envelope(const Outcome& outcome);

// The text of the script injected into the page. A rejection is the error text itself, or, when
// the shell kept a detail, an Error whose message is that text (String() gives it too) and whose
// `detail` property holds the detail.
std::string bridge_script(const std::string& asset_base_url);

}  // namespace sorvena
