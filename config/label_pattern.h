// A glob over a window or web-view label: matched against the whole label, case-sensitively,
// where `*` stands for any run of characters, the empty run included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "base/expected.h"

namespace kolmi::config {

class LabelPattern {
 public:
  // Refuses the glob characters this matcher does not implement (`?`, `[`, `]`, `\`),
  // so that none of them is silently read as a literal.
  static Expected<LabelPattern, std::string> parse(std::string_view text);

  bool matches(std::string_view label) const;
  const std::string& text() const { return text_; }

  bool operator==(const LabelPattern& other) const { return text_ == other.text_; }

 private:
  explicit LabelPattern(std::string text);

  std::string text_;
  // The literal runs between stars; a pattern without a star has one run.
  std::vector<std::string> runs_;
};

}  // namespace kolmi::config
