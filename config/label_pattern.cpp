#include "config/label_pattern.h"

#include <utility>

namespace kolmi::config {

Expected<LabelPattern, std::string> LabelPattern::parse(std::string_view text) {
  if (auto bad = text.find_first_of("?[]\\"); bad != std::string_view::npos) {
    return Unexpected(std::string{"label pattern \""} + std::string{text} +
                      "\" uses an unsupported glob character '" + text[bad] + "'");
  }
  return LabelPattern{std::string{text}};
}

LabelPattern::LabelPattern(std::string text) : text_(std::move(text)) {
  std::string_view rest = text_;
  for (auto star = rest.find('*'); star != std::string_view::npos; star = rest.find('*')) {
    runs_.emplace_back(rest.substr(0, star));
    rest.remove_prefix(star + 1);
  }
  runs_.emplace_back(rest);
}

bool LabelPattern::matches(std::string_view label) const {
  if (runs_.size() == 1) return label == runs_.front();
  const auto& first = runs_.front();
  const auto& last = runs_.back();
  if (label.size() < first.size() + last.size() || !label.starts_with(first) ||
      !label.ends_with(last)) {
    return false;
  }
  // With stars only, taking each inner run at its leftmost place never loses a match.
  auto middle = label.substr(first.size(), label.size() - first.size() - last.size());
  for (std::size_t i = 1; i + 1 < runs_.size(); ++i) {
    auto at = middle.find(runs_[i]);
    if (at == std::string_view::npos) return false;
    middle.remove_prefix(at + runs_[i].size());
  }
  return true;
}

}  // namespace kolmi::config
