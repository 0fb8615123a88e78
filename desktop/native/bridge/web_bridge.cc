/*
 * Connects the page's scripts with the native commands over one WebKit message channel. The
 * injected hub posts a command as JSON text; on_message() checks the page's origin, has the text
 * parsed and passes the command to the table. The answer returns as an envelope string that
 * settles the page's promise. Events go the other way: emit() adds a script to a batch, and a task
 * on the main loop evaluates the whole batch at once.
 */
#include "native/bridge/web_bridge.h"

#include <fmt/format.h>

#include <memory>

#include "native/bridge/message_depth.h"

namespace sorvena {

namespace {

constexpr const char* kChannel = "sorvena";

// Invalid UTF-8 is replaced instead of making dump() throw, so a file name with odd bytes still
// reaches the page.
std::string dump(const Json& value) { return value.dump(-1, ' ', false, Json::error_handler_t::replace); }

// Holds what a reply needs until the command answers, possibly after the call has returned.
struct PendingReply {
  WebKitScriptMessageReply* reply;
  JSCContext* context;

  // Takes its own references, because WebKit's are only good during the signal while a pool
  // command answers later.
  PendingReply(WebKitScriptMessageReply* r, JSCContext* c)
      : reply(webkit_script_message_reply_ref(r)), context(JSC_CONTEXT(g_object_ref(c))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply);
    g_object_unref(context);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const Outcome& outcome) {
    std::string text = reply_envelope(outcome);
    // JSON escapes a NUL inside a string, so the C string carries the whole envelope.
    JSCValue* value = jsc_value_new_string(context, text.c_str());
    webkit_script_message_reply_return_value(reply, value);
    g_object_unref(value);
  }
};

void send_error(WebKitScriptMessageReply* reply, JSCValue* message, const std::string& text) {
  PendingReply pending(reply, jsc_value_get_context(message));
  pending.send(Outcome::failure(text));
}

}  // namespace

BridgeMessage read_bridge_message(std::string_view text) {
  BridgeMessage message;
  // This must come before the parser, which would already build the nested values.
  if (!json_depth_within(text)) {
    message.refusal = fmt::format("Сообщение моста приложения вложено глубже {} уровней.", kMaxMessageDepth);
    return message;
  }
  // With exceptions off, bad JSON gives a discarded value; that is not an object, so the check
  // below refuses it.
  Json parsed = Json::parse(text, nullptr, false);
  auto command = parsed.is_object() ? parsed.find("command") : parsed.end();
  if (!parsed.is_object() || command == parsed.end() || !command->is_string()) {
    message.refusal = "Неверное сообщение моста приложения.";
    return message;
  }
  message.command = command->get<std::string>();
  auto args = parsed.find("args");
  // Missing args become null, which Arguments reads as no arguments.
  message.args = args == parsed.end() ? Json(nullptr) : std::move(*args);
  return message;
}

// Gives {"value": ...} on success, or {"error": ...} with "detail" added only when there is one.
// The hub tests for these keys by presence, so a null value still counts as success.
std::string reply_envelope(const Outcome& outcome) {
  Json envelope = Json::object();
  if (outcome.ok) {
    envelope["value"] = outcome.value;
  } else {
    envelope["error"] = outcome.error;
    if (!outcome.detail.empty()) envelope["detail"] = outcome.detail;
  }
  return dump(envelope);
}

// Doubled braces are fmt's escape for single ones; {0} is the channel and {1} the base URL, dumped
// as JSON so that it arrives as a quoted, escaped string. A failure without detail rejects with
// the plain text, one with detail with an Error carrying both. The hub's emit walks a copy of the
// listeners, so handlers may add or remove some meanwhile, and one that throws does not stop the
// rest.
std::string bridge_script(const std::string& asset_base_url) {
  // Kept small and frozen: the page can use the hub but not replace it.
  return fmt::format(R"JS((() => {{
  if (window.__SORVENA__) return;
  const channel = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.{0};
  const listeners = new Map();
  let nextId = 1;
  const hub = {{
    assetBase: {1},
    invoke(command, args) {{
      if (!channel) return Promise.reject("Мост приложения недоступен.");
      return channel.postMessage(JSON.stringify({{ command, args: args === undefined ? {{}} : args }})).then((text) => {{
        const answer = JSON.parse(text);
        if (Object.prototype.hasOwnProperty.call(answer, "detail")) {{
          const failure = new Error(answer.error);
          failure.detail = answer.detail;
          failure.toString = () => answer.error;
          throw failure;
        }}
        if (Object.prototype.hasOwnProperty.call(answer, "error")) throw answer.error;
        return answer.value;
      }});
    }},
    listen(event, handler) {{
      const id = nextId++;
      listeners.set(id, {{ event, handler }});
      return id;
    }},
    unlisten(id) {{
      listeners.delete(id);
    }},
    emit(event, payload) {{
      for (const [id, entry] of Array.from(listeners.entries())) {{
        if (entry.event !== event) continue;
        try {{
          entry.handler({{ event, id, payload }});
        }} catch (error) {{
          console.error(error);
        }}
      }}
    }},
  }};
  Object.defineProperty(window, "__SORVENA__", {{ value: Object.freeze(hub) }});
}})();
)JS",
                     kChannel, dump(Json(asset_base_url)));
}

bool WebBridge::same_origin(const std::string& uri, const std::string& origin) {
  if (uri.size() < origin.size() || uri.compare(0, origin.size(), origin) != 0) return false;
  if (uri.size() == origin.size()) return true;
  char next = uri[origin.size()];
  return next == '/' || next == '?' || next == '#';
}

WebBridge::WebBridge(WebKitWebView* view, const CommandTable& commands, MainThreadQueue& main,
                     std::string page_origin, std::string asset_base_url)
    : view_(view), commands_(commands), main_(main), origin_(std::move(page_origin)) {
  // GLib sets view_ to null when the view is destroyed, which on_message() and emit() test for.
  g_object_add_weak_pointer(G_OBJECT(view_), reinterpret_cast<gpointer*>(&view_));
  WebKitUserContentManager* manager = webkit_web_view_get_user_content_manager(view);
  std::string source = bridge_script(asset_base_url);
  // Injected at document start, so the hub exists before the page's own scripts run, and in the
  // top frame only, so embedded frames get none.
  WebKitUserScript* script =
      webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);
  std::string signal = fmt::format("script-message-with-reply-received::{}", kChannel);
  // Connected before the channel is registered, so no message can arrive without a handler. The
  // handlers receive this object as a bare pointer, so it must outlive the signals.
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(&WebBridge::on_message), this);
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel, nullptr);
  g_signal_connect(view, "decide-policy", G_CALLBACK(&WebBridge::on_decide_policy), this);
}

gboolean WebBridge::on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                               gpointer data) {
  auto* self = static_cast<WebBridge*>(data);
  // The address is read anew for each message, since the view may have navigated; a destroyed view
  // has none and is refused.
  const char* uri = self->view_ ? webkit_web_view_get_uri(self->view_) : nullptr;
  if (!uri || !same_origin(uri, self->origin_)) {
    send_error(reply, value, "Команды принимаются только от страницы приложения.");
    return TRUE;
  }
  BridgeMessage message;
  if (jsc_value_is_string(value)) {
    char* text = jsc_value_to_string(value);
    message = read_bridge_message(text);
    g_free(text);
  } else {
    message.refusal = "Неверное сообщение моста приложения.";
  }
  if (!message.refusal.empty()) {
    send_error(reply, value, message.refusal);
    return TRUE;
  }
  // Shared because a std::function must be copyable and PendingReply is not; the last copy to go
  // releases the WebKit references.
  auto pending = std::make_shared<PendingReply>(reply, jsc_value_get_context(value));
  self->commands_.dispatch(message.command, message.args, [pending](Outcome outcome) { pending->send(outcome); });
  return TRUE;
}

gboolean WebBridge::on_decide_policy(WebKitWebView*, WebKitPolicyDecision* decision,
                                     WebKitPolicyDecisionType type, gpointer data) {
  auto* self = static_cast<WebBridge*>(data);
  // New windows are refused whatever their address, even the page's own.
  if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    webkit_policy_decision_ignore(decision);
    return TRUE;
  }
  // FALSE leaves other decisions, such as those on responses, to WebKit's default handling.
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
  auto* navigation = WEBKIT_NAVIGATION_POLICY_DECISION(decision);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(navigation);
  WebKitURIRequest* request = webkit_navigation_action_get_request(action);
  const char* uri = webkit_uri_request_get_uri(request);
  std::string target = uri ? uri : "";
  if (same_origin(target, self->origin_) || target == "about:blank") {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

// Workers may call this, as the view itself is touched only in the posted task. The script tests
// for the hub first, so an event sent before the hub exists is dropped without an error.
void WebBridge::emit(const std::string& event, const Json& payload) {
  std::string code =
      fmt::format("window.__SORVENA__ && window.__SORVENA__.emit({}, {});", dump(Json(event)), dump(payload));
  if (!scripts_.add(code)) return;  // the batch's evaluation is already on its way
  main_.post([this] {
    // Taken before the view is checked: the batch is emptied even when the view is gone, and the
    // next add() asks for a task again.
    const std::string batch = scripts_.take();
    if (!view_ || batch.empty()) return;
    webkit_web_view_evaluate_javascript(view_, batch.c_str(), static_cast<gssize>(batch.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  });
}

}  // namespace sorvena
