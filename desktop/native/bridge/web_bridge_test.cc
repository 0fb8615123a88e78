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
  EXPECT_FALSE(WebBridge::same_origin("http://localhost:14200/", "http://localhost:1420"));
}

}  // namespace
}  // namespace sorvena
