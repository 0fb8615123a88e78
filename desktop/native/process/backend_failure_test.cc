#include "native/process/backend_failure.h"

#include <gtest/gtest.h>

namespace sorvena {
namespace {

TEST(BackendFailure, ThePageIsToldInRussianWithTheBackendsWordsApart) {
  const BackendFailureTexts texts{"Неверные параметры запуска импорта.", "Импорт завершился с ошибкой."};
  const std::string usage =
      "usage: sorvena import [-h] [options]\nsorvena: error: source folder does not exist: /x\n";
  const std::string russian_usage =
      "usage: sorvena import [-h] [options]\nsorvena: error: Папка источника не найдена: /x\n";
  struct Case {
    int exit_code;
    std::string message, raw;
    std::string expected, detail;
  };
  const Case cases[] = {
      // Usage text is never the message, whatever the caller would have shown.
      {2, usage, usage, "Неверные параметры запуска импорта.", usage.substr(0, usage.size() - 1)},
      {2, "", "", "Неверные параметры запуска импорта.", "Код завершения backend: 2."},
      // A Russian reason on the usage error line says more than the general sentence.
      {2, russian_usage, russian_usage, "Папка источника не найдена: /x",
       russian_usage.substr(0, russian_usage.size() - 1)},
      // The backend's own Russian failure stays as it is, trimmed.
      {1, "Архив занят: сейчас идёт импорт.\n", "sorvena undo: ...\nError: Архив занят: сейчас идёт импорт.",
       "Архив занят: сейчас идёт импорт.", ""},
      // A library's English or nothing at all becomes the general sentence.
      {1, "Error: database is locked", "Error: database is locked", "Импорт завершился с ошибкой.",
       "Error: database is locked"},
      {1, "", "  \n", "Импорт завершился с ошибкой.", "Код завершения backend: 1."},
      {-9, "", "", "Импорт завершился с ошибкой.", "Backend завершён сигналом 9."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exit_code);
    SCOPED_TRACE(c.raw);
    DetailedError failure = backend_failure(c.exit_code, c.message, c.raw, texts);
    EXPECT_EQ(failure.what(), c.expected);
    EXPECT_EQ(failure.detail(), c.detail);
  }
}

TEST(BackendFailure, CyrillicIsFoundInUtf8Only) {
  EXPECT_TRUE(has_cyrillic("ошибка"));
  EXPECT_TRUE(has_cyrillic("error: Ё"));
  EXPECT_FALSE(has_cyrillic("error: database is locked"));
  EXPECT_FALSE(has_cyrillic("\xD0"));         // a lead byte alone
  EXPECT_FALSE(has_cyrillic("caf\xC3\xA9"));  // Latin with an accent
}

}  // namespace
}  // namespace sorvena
