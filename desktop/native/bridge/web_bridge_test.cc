/*
 * Checks the parts of the bridge that need no web view: the origin comparison, the reading of a
 * message from its JSON text, and the reply envelope. They are called directly, so no page,
 * channel or main loop takes part. Refusals and envelopes are compared as exact text, so a changed
 * word or key order fails here.
 */
#include "native/bridge/web_bridge.h"

#include <gtest/gtest.h>

namespace sorvena {
namespace {

TEST(WebBridge, OnlyThePagesOwnOriginMayCall) {
  const std::pair<const char*, bool> cases[] = {
      {"sorvena://localhost/index.html", true},
      {"sorvena://localhost/", true},
      {"sorvena://localhost", true},
      {"sorvena://localhost?x", true},
      {"sorvena://localhost.evil.org/index.html", false},
      {"sorvena://localhost:8080/", false},
      {"https://localhost/", false},
      {"about:blank", false},
      {"", false},
  };
  for (const auto& [uri, same] : cases) {
    SCOPED_TRACE(uri);
    EXPECT_EQ(WebBridge::same_origin(uri, "sorvena://localhost"), same);
  }
  EXPECT_TRUE(WebBridge::same_origin("http://localhost:1420/", "http://localhost:1420"));
  // 14200 begins with 1420, so the port has to be compared to its end.
  EXPECT_FALSE(WebBridge::same_origin("http://localhost:14200/", "http://localhost:1420"));
}

// The innermost array is empty, so the text adds exactly `depth` levels.
std::string nested_arrays(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

TEST(WebBridge, MessagesNestedTooDeeplyAreRefusedBeforeTheyAreBuilt) {
  struct Case {
    std::string text;
    bool accepted;
  };
  // The message object is the first level, "args" the second.
  const std::string deep_args = R"({"command":"load_history","args":)";
  // The limit counts the two outer objects: 2 + 62 = 64 passes, 2 + 63 = 65 does not. Brackets
  // inside a string are no levels, even after an escaped quote. In the last case a counter that
  // went down to -100 on the leading closers would never reach the limit on the 71 levels that
  // follow.
  const Case cases[] = {
      {deep_args + "{\"archivePath\":" + nested_arrays(62) + "}}", true},   // 64 levels
      {deep_args + "{\"archivePath\":" + nested_arrays(63) + "}}", false},  // 65
      {deep_args + nested_arrays(20000) + "}", false},
      {R"({"command":"x","args":{"a":"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}})", true},
      {R"({"command":"x","args":{"a":"\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["}})", true},
      // Unbalanced closers do not let a deep message pass.
      {std::string(100, ']') + R"({"command":"x","args":)" + nested_arrays(70) + "}", false},
  };
  for (const auto& c : cases) {
    // Cut short because one case holds 40000 brackets.
    SCOPED_TRACE(c.text.substr(0, 80));
    BridgeMessage message = read_bridge_message(c.text);
    if (c.accepted) {
      EXPECT_EQ(message.refusal, "");
    } else {
      EXPECT_EQ(message.refusal, "Сообщение моста приложения вложено глубже 64 уровней.");
      EXPECT_TRUE(message.args.is_null());
    }
  }
}

TEST(WebBridge, MessagesAreReadIntoCommandAndArguments) {
  BridgeMessage good = read_bridge_message(R"({"command":"load_history","args":{"archivePath":"/a"}})");
  EXPECT_EQ(good.refusal, "");
  EXPECT_EQ(good.command, "load_history");
  EXPECT_EQ(good.args, (Json{{"archivePath", "/a"}}));
  // Missing arguments are no error: they arrive as null.
  EXPECT_TRUE(read_bridge_message(R"({"command":"stop_import"})").args.is_null());
  for (const char* bad : {"", "[]", "{", R"({"command":7})", R"({"args":{}})", "null"}) {
    EXPECT_EQ(read_bridge_message(bad).refusal, "Неверное сообщение моста приложения.") << bad;
  }
}

TEST(WebBridge, ARejectionCarriesItsDetailOnlyWhenThereIsOne) {
  EXPECT_EQ(reply_envelope(Outcome::success(Json{{"a", 1}})), R"({"value":{"a":1}})");
  EXPECT_EQ(reply_envelope(Outcome::failure("Нет.")), R"({"error":"Нет."})");
  EXPECT_EQ(reply_envelope(Outcome::failure("Не удалось открыть папку.", "Failed to find default application")),
            R"({"error":"Не удалось открыть папку.","detail":"Failed to find default application"})");
}

}  // namespace
}  // namespace sorvena
