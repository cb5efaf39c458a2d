#include "url/parser.h"

#include <algorithm>
#include <vector>

#include "url/code_points.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"
#include "url/scheme.h"

namespace kolmi::url {

namespace {

constexpr char32_t kEof = 0xFFFFFFFF;

using Segments = std::vector<std::string>;

bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || text[1] == '|');
}

bool is_normalized_windows_drive_letter(std::string_view text) {
  return is_windows_drive_letter(text) && text[1] == ':';
}

// "." and ".." with any of their dots written as "%2e" (https://url.spec.whatwg.org/#single-dot-path-segment).
bool is_single_dot_segment(std::string_view segment) {
  return segment == "." || (segment.size() == 3 && ascii_lowercase(segment) == "%2e");
}

bool is_double_dot_segment(std::string_view segment) {
  if (segment.size() < 2 || segment.size() > 6) return false;
  const std::string lower = ascii_lowercase(segment);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

std::size_t code_point_length(std::string_view utf8) {
  return static_cast<std::size_t>(
      std::count_if(utf8.begin(), utf8.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

// Leading and trailing C0 controls and spaces go, then every tab and newline anywhere.
std::u32string preprocess(std::u32string input, bool trim) {
  if (trim) {
    const auto first = std::find_if_not(input.begin(), input.end(), is_c0_control_or_space);
    input.erase(input.begin(), first);
    while (!input.empty() && is_c0_control_or_space(input.back())) input.pop_back();
  }
  std::erase_if(input, is_ascii_tab_or_newline);
  return input;
}

}  // namespace

Parser::Parser(std::u32string input, Url& url, const Url* base, std::optional<ParserState> state_override)
    : input_(std::move(input)),
      url_(url),
      base_(base),
      state_override_(state_override),
      state_(state_override.value_or(ParserState::SchemeStart)) {}

std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
  Url url;
  Parser parser(preprocess(decode_utf8(input), true), url, base, std::nullopt);
  if (!parser.run()) return std::nullopt;
  return url;
}

bool Parser::parse_component(std::string_view input, Url& url, ParserState state_override) {
  Parser parser(preprocess(decode_utf8(input), false), url, nullptr, state_override);
  return parser.run();
}

char32_t Parser::at(std::ptrdiff_t index) const {
  if (index < 0 || index >= static_cast<std::ptrdiff_t>(input_.size())) return kEof;
  return input_[static_cast<std::size_t>(index)];
}

bool Parser::run() {
  const auto end = static_cast<std::ptrdiff_t>(input_.size());
  while (true) {
    switch (step(at(pointer_))) {
      case Step::Failure:
        return false;
      case Step::Done:
        return true;
      case Step::Continue:
        break;
    }
    if (pointer_ >= end) return true;
    ++pointer_;
  }
}

Parser::Step Parser::step(char32_t c) {
  switch (state_) {
    case ParserState::SchemeStart: return scheme_start(c);
    case ParserState::Scheme: return scheme(c);
    case ParserState::NoScheme: return no_scheme(c);
    case ParserState::SpecialRelativeOrAuthority: return special_relative_or_authority(c);
    case ParserState::PathOrAuthority: return path_or_authority(c);
    case ParserState::Relative: return relative(c);
    case ParserState::RelativeSlash: return relative_slash(c);
    case ParserState::SpecialAuthoritySlashes: return special_authority_slashes(c);
    case ParserState::SpecialAuthorityIgnoreSlashes: return special_authority_ignore_slashes(c);
    case ParserState::Authority: return authority(c);
    case ParserState::Host:
    case ParserState::Hostname: return host(c);
    case ParserState::Port: return port(c);
    case ParserState::File: return file(c);
    case ParserState::FileSlash: return file_slash(c);
    case ParserState::FileHost: return file_host(c);
    case ParserState::PathStart: return path_start(c);
    case ParserState::Path: return path(c);
    case ParserState::OpaquePath: return opaque_path(c);
    case ParserState::Query: return query(c);
    case ParserState::Fragment: return fragment(c);
  }
  return Step::Failure;
}

// https://url.spec.whatwg.org/#start-with-a-windows-drive-letter
bool Parser::starts_with_windows_drive_letter(std::ptrdiff_t from) const {
  if (!is_ascii_alpha(at(from)) || (at(from + 1) != ':' && at(from + 1) != '|')) return false;
  const char32_t third = at(from + 2);
  return third == kEof || third == '/' || third == '\\' || third == '?' || third == '#';
}

void Parser::take_base_authority() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

Parser::Step Parser::scheme_start(char32_t c) {
  if (is_ascii_alpha(c)) {
    append_utf8(buffer_, ascii_lower(c));
    state_ = ParserState::Scheme;
  } else if (!state_override_) {
    state_ = ParserState::NoScheme;
    --pointer_;
  } else {
    return Step::Failure;
  }
  return Step::Continue;
}

Parser::Step Parser::scheme(char32_t c) {
  if (is_ascii_alphanumeric(c) || c == '+' || c == '-' || c == '.') {
    append_utf8(buffer_, ascii_lower(c));
    return Step::Continue;
  }
  if (c == ':') {
    if (state_override_) {
      if (url_.is_special() != is_special_scheme(buffer_)) return Step::Done;
      if ((url_.includes_credentials() || url_.port_) && buffer_ == "file") return Step::Done;
      if (url_.scheme_ == "file" && url_.host_ && url_.host_->is_empty()) return Step::Done;
    }
    url_.scheme_ = buffer_;
    if (state_override_) {
      if (url_.port_ && url_.port_ == default_port(url_.scheme_)) url_.port_.reset();
      return Step::Done;
    }
    buffer_.clear();
    if (url_.scheme_ == "file") {
      state_ = ParserState::File;
    } else if (url_.is_special() && base_ && base_->scheme_ == url_.scheme_) {
      state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (url_.is_special()) {
      state_ = ParserState::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = ParserState::PathOrAuthority;
      ++pointer_;
    } else {
      url_.path_ = std::string{};
      state_ = ParserState::OpaquePath;
    }
    return Step::Continue;
  }
  if (!state_override_) {
    buffer_.clear();
    state_ = ParserState::NoScheme;
    pointer_ = -1;
    return Step::Continue;
  }
  return Step::Failure;
}

Parser::Step Parser::no_scheme(char32_t c) {
  if (!base_ || (base_->has_opaque_path() && c != '#')) return Step::Failure;
  if (base_->has_opaque_path() && c == '#') {
    url_.scheme_ = base_->scheme_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (base_->scheme_ != "file") {
    state_ = ParserState::Relative;
    --pointer_;
  } else {
    state_ = ParserState::File;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_relative_or_authority(char32_t c) {
  if (c == '/' && remaining_starts_with('/')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = ParserState::Relative;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::path_or_authority(char32_t c) {
  if (c == '/') {
    state_ = ParserState::Authority;
  } else {
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::relative(char32_t c) {
  url_.scheme_ = base_->scheme_;
  if (c == '/' || (url_.is_special() && c == '\\')) {
    state_ = ParserState::RelativeSlash;
    return Step::Continue;
  }
  take_base_authority();
  url_.path_ = base_->path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    url_.query_.reset();
    url_.shorten_path();
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::relative_slash(char32_t c) {
  if (url_.is_special() && (c == '/' || c == '\\')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = ParserState::Authority;
  } else {
    take_base_authority();
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_authority_slashes(char32_t c) {
  state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_authority_ignore_slashes(char32_t c) {
  if (c != '/' && c != '\\') {
    state_ = ParserState::Authority;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::authority(char32_t c) {
  if (c == '@') {
    if (at_sign_seen_) buffer_.insert(0, "%40");
    at_sign_seen_ = true;
    for (char32_t code_point : decode_utf8(buffer_)) {
      if (code_point == ':' && !password_token_seen_) {
        password_token_seen_ = true;
        continue;
      }
      append_percent_encoded(password_token_seen_ ? url_.password_ : url_.username_, code_point,
                             EncodeSet::Userinfo);
    }
    buffer_.clear();
  } else if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
    if (at_sign_seen_ && buffer_.empty()) return Step::Failure;
    pointer_ -= static_cast<std::ptrdiff_t>(code_point_length(buffer_)) + 1;
    buffer_.clear();
    state_ = ParserState::Host;
  } else {
    append_utf8(buffer_, c);
  }
  return Step::Continue;
}

Parser::Step Parser::host(char32_t c) {
  if (state_override_ && url_.scheme_ == "file") {
    --pointer_;
    state_ = ParserState::FileHost;
    return Step::Continue;
  }
  if (c == ':' && !inside_brackets_) {
    if (buffer_.empty()) return Step::Failure;
    if (state_override_ == ParserState::Hostname) return Step::Failure;
    auto parsed = parse_host(buffer_, !url_.is_special());
    if (!parsed) return Step::Failure;
    url_.host_ = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::Port;
    return Step::Continue;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\')) {
    --pointer_;
    if (url_.is_special() && buffer_.empty()) return Step::Failure;
    if (state_override_ && buffer_.empty() && (url_.includes_credentials() || url_.port_)) return Step::Done;
    auto parsed = parse_host(buffer_, !url_.is_special());
    if (!parsed) return Step::Failure;
    url_.host_ = std::move(*parsed);
    buffer_.clear();
    state_ = ParserState::PathStart;
    if (state_override_) return Step::Done;
    return Step::Continue;
  }
  if (c == '[') inside_brackets_ = true;
  if (c == ']') inside_brackets_ = false;
  append_utf8(buffer_, c);
  return Step::Continue;
}

Parser::Step Parser::port(char32_t c) {
  if (is_ascii_digit(c)) {
    append_utf8(buffer_, c);
    return Step::Continue;
  }
  if (c == kEof || c == '/' || c == '?' || c == '#' || (url_.is_special() && c == '\\') || state_override_) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        if (value > 0xFFFF) return Step::Failure;
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme_) == port) {
        url_.port_.reset();
      } else {
        url_.port_ = port;
      }
      buffer_.clear();
      if (state_override_) return Step::Done;
    }
    if (state_override_) return Step::Failure;
    state_ = ParserState::PathStart;
    --pointer_;
    return Step::Continue;
  }
  return Step::Failure;
}

Parser::Step Parser::file(char32_t c) {
  url_.scheme_ = "file";
  url_.host_ = Host{EmptyHost{}};
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileSlash;
  } else if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.query_ = base_->query_;
    if (c == '?') {
      url_.query_ = std::string{};
      state_ = ParserState::Query;
    } else if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = ParserState::Fragment;
    } else if (c != kEof) {
      url_.query_.reset();
      if (!starts_with_windows_drive_letter(pointer_)) {
        url_.shorten_path();
      } else {
        url_.path_ = Segments{};
      }
      state_ = ParserState::Path;
      --pointer_;
    }
  } else {
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::file_slash(char32_t c) {
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileHost;
    return Step::Continue;
  }
  if (base_ && base_->scheme_ == "file") {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(pointer_) && !base_->has_opaque_path()) {
      const auto& base_segments = std::get<Segments>(base_->path_);
      if (!base_segments.empty() && is_normalized_windows_drive_letter(base_segments[0])) {
        std::get<Segments>(url_.path_).push_back(base_segments[0]);
      }
    }
  }
  state_ = ParserState::Path;
  --pointer_;
  return Step::Continue;
}

Parser::Step Parser::file_host(char32_t c) {
  if (c == kEof || c == '/' || c == '\\' || c == '?' || c == '#') {
    --pointer_;
    if (!state_override_ && is_windows_drive_letter(buffer_)) {
      // The drive letter stays in the buffer and becomes the first path segment.
      state_ = ParserState::Path;
    } else if (buffer_.empty()) {
      url_.host_ = Host{EmptyHost{}};
      if (state_override_) return Step::Done;
      state_ = ParserState::PathStart;
    } else {
      auto parsed = parse_host(buffer_, !url_.is_special());
      if (!parsed) return Step::Failure;
      if (*parsed == Host{Domain{"localhost"}}) parsed = Host{EmptyHost{}};
      url_.host_ = std::move(*parsed);
      if (state_override_) return Step::Done;
      buffer_.clear();
      state_ = ParserState::PathStart;
    }
    return Step::Continue;
  }
  append_utf8(buffer_, c);
  return Step::Continue;
}

Parser::Step Parser::path_start(char32_t c) {
  if (url_.is_special()) {
    state_ = ParserState::Path;
    if (c != '/' && c != '\\') --pointer_;
  } else if (!state_override_ && c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (!state_override_ && c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    state_ = ParserState::Path;
    if (c != '/') --pointer_;
  } else if (state_override_ && !url_.host_) {
    std::get<Segments>(url_.path_).emplace_back();
  }
  return Step::Continue;
}

Parser::Step Parser::path(char32_t c) {
  const bool slash = c == '/' || (url_.is_special() && c == '\\');
  if (c == kEof || slash || (!state_override_ && (c == '?' || c == '#'))) {
    auto& segments = std::get<Segments>(url_.path_);
    if (is_double_dot_segment(buffer_)) {
      url_.shorten_path();
      if (!slash) segments.emplace_back();
    } else if (is_single_dot_segment(buffer_)) {
      if (!slash) segments.emplace_back();
    } else {
      if (url_.scheme_ == "file" && segments.empty() && is_windows_drive_letter(buffer_)) buffer_[1] = ':';
      segments.push_back(std::move(buffer_));
    }
    buffer_.clear();
    if (c == '?') {
      url_.query_ = std::string{};
      state_ = ParserState::Query;
    }
    if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = ParserState::Fragment;
    }
    return Step::Continue;
  }
  append_percent_encoded(buffer_, c, EncodeSet::Path);
  return Step::Continue;
}

Parser::Step Parser::opaque_path(char32_t c) {
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (c == ' ' && (remaining_starts_with('?') || remaining_starts_with('#'))) {
    // Written escaped, so that the path does not end in a space once the query or fragment goes.
    std::get<std::string>(url_.path_) += "%20";
  } else if (c != kEof) {
    append_percent_encoded(std::get<std::string>(url_.path_), c, EncodeSet::C0Control);
  }
  return Step::Continue;
}

Parser::Step Parser::query(char32_t c) {
  if ((!state_override_ && c == '#') || c == kEof) {
    const EncodeSet set = url_.is_special() ? EncodeSet::SpecialQuery : EncodeSet::Query;
    if (!url_.query_) url_.query_ = std::string{};
    *url_.query_ += percent_encode(buffer_, set);
    buffer_.clear();
    if (c == '#') {
      url_.fragment_ = std::string{};
      state_ = ParserState::Fragment;
    }
  } else if (c != kEof) {
    append_utf8(buffer_, c);
  }
  return Step::Continue;
}

Parser::Step Parser::fragment(char32_t c) {
  if (c != kEof) {
    if (!url_.fragment_) url_.fragment_ = std::string{};
    append_percent_encoded(*url_.fragment_, c, EncodeSet::Fragment);
  }
  return Step::Continue;
}

std::optional<Url> parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

}  // namespace kolmi::url
