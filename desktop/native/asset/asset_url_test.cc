/*
 * Checks the parsing of request paths against a table of accepted and refused forms, and the shape
 * and freshness of new tokens. Nothing here touches the file system, so the paths need not exist.
 */
#include "native/asset/asset_url.h"

#include <gtest/gtest.h>

#include <set>

namespace sorvena {
namespace {

TEST(AssetUrl, RequestPathNeedsTheTokenAndAnAbsolutePath) {
  const std::string token = "0123456789abcdef0123456789abcdef";
  struct Case {
    std::string request;
    std::optional<std::string> path;
  };
  // In the accepted rows the path begins right after the slash that ends the token, so it brings a
  // leading slash of its own, encoded or not.
  const Case cases[] = {
      {"/" + token + "/%2Fhome%2Fu%2Fa.jpg", "/home/u/a.jpg"},
      {"/" + token + "//home/u/a.jpg", "/home/u/a.jpg"},  // slashes need not be encoded
      {"/" + token + "/%2Fhome%2Fu%2F%D0%9C%D0%B0%D0%B9%2Fx%20y.mov", "/home/u/Май/x y.mov"},
      {"/" + token + "/%2Fhome%2Fu%2F100%25.png", "/home/u/100%.png"},
      {"/" + token + "/%2Fhome%2Fu%2F..%2F..%2Fetc%2Fpasswd", "/home/u/../../etc/passwd"},  // resolved later
      {"/" + token + "/home%2Fu%2Fa.jpg", std::nullopt},                                    // relative
      {"/" + token + "/%2Fhome%2Fu%2Fa%00.jpg", std::nullopt},                              // NUL byte
      {"/" + token + "/%2Fhome%2Fu%2Fa%2", std::nullopt},                                   // broken escape
      {"/" + token + "/%2Fhome%zz", std::nullopt},
      {"/" + token + "/", std::nullopt},
      {"/" + token, std::nullopt},
      {"/ffffffffffffffffffffffffffffffff/%2Fhome%2Fu%2Fa.jpg", std::nullopt},  // wrong token
      {"/" + token.substr(0, 31) + "/%2Fhome%2Fu%2Fa.jpg", std::nullopt},
      {"/%2Fhome%2Fu%2Fa.jpg", std::nullopt},
      {"", std::nullopt},
  };
  // Comparing optionals covers both outcomes: a refusal must be nullopt, not an empty path.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.request);
    EXPECT_EQ(asset_request_path(c.request, token), c.path);
  }
  EXPECT_EQ(asset_request_path("//%2Fa", ""), std::nullopt);  // an empty token admits nothing
}

TEST(AssetUrl, TokensAreFreshHex) {
  std::set<std::string> seen;
  // Twenty tokens of 16 random bytes collide with negligible chance, so a smaller set means that
  // the generator repeats itself.
  for (int i = 0; i < 20; ++i) {
    std::string token = new_asset_token();
    ASSERT_EQ(token.size(), 32u);
    EXPECT_EQ(token.find_first_not_of("0123456789abcdef"), std::string::npos);
    seen.insert(token);
  }
  EXPECT_EQ(seen.size(), 20u);
}

}  // namespace
}  // namespace sorvena
