#include "core/journal/journal_csv.hpp"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orlan {
namespace {

TEST(JournalCsv, CsvFieldsAreQuotedOnlyWhereRfc4180WantsIt) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Pump 2", "Pump 2"},
      {"a,b", "\"a,b\""},
      {"say \"hi\"", "\"say \"\"hi\"\"\""},
      {"two\r\nlines", "\"two\r\nlines\""},
      {"line\n", "\"line\n\""},
      {"=1+2", "=1+2"},  // kept as it is: the export is data, not a sheet
  };
  for (const auto& [text, field] : cases) EXPECT_EQ(csv_field(text), field) << text;
}

}  // namespace
}  // namespace orlan
