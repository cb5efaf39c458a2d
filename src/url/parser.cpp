/*
 * Parses a URL, or one component of it, with a state machine that reads input_ at pointer_ and
 * writes straight into the Url it was given. run() calls step() for the current state and then
 * moves pointer_ on by one, so a state that wants its byte read again by the next state steps back
 * first. Several states take a whole run of bytes in one step, helped by kByteClasses. buffer_,
 * host_end_ and segment_start_ carry data from one step or state to a later one. A state override
 * starts at a single component and changes where states stop.
 */
#include "url/parser.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "base/text.h"
#include "url/code_points.h"
#include "url/host_parser.h"
#include "url/percent_encoding.h"

namespace kolmi::url {

namespace {

// Accepts "C|" as well as "C:"; close_segment() turns the bar into a colon at the start of a file
// path.
bool is_windows_drive_letter(std::string_view text) {
  return text.size() == 2 && is_ascii_alpha(static_cast<unsigned char>(text[0])) &&
         (text[1] == ':' || text[1] == '|');
}

// "." and ".." with any of their dots written as "%2e" (https://url.spec.whatwg.org/#single-dot-path-segment).
bool is_dot(std::string_view text) {
  return text == "." || (text.size() == 3 && text[0] == '%' && text[1] == '2' && (text[2] == 'e' || text[2] == 'E'));
}

bool is_single_dot_segment(std::string_view segment) { return is_dot(segment); }

bool is_double_dot_segment(std::string_view segment) {
  if (segment.size() < 2 || segment.size() > 6) return false;
  // The first dot takes one byte as "." or three as "%2e", and what is left must be exactly one
  // more dot: "%2e." splits after 3 bytes, ".%2E" after 1. The size test below keeps substr in
  // range for segments such as "ab".
  const std::size_t first = segment[0] == '.' ? 1 : 3;
  return first < segment.size() && is_dot(segment.substr(0, first)) && is_dot(segment.substr(first));
}

bool is_scheme_byte(char c) {
  return is_ascii_alphanumeric(static_cast<unsigned char>(c)) || c == '+' || c == '-' || c == '.';
}

// Bytes that the run-taking states stop at.
enum ByteClass : std::uint8_t {
  kEndsHost = 1,       // ":", "/", "?", "#", "\\", "[", "]"
  kEndsPathRun = 2,    // in the path percent-encode set, or "/", "\\"
  kInAuthority = 4,    // "/", "?", "#", "\\", "@", ":", "[", "]"
};

// A class only says that a run has to pause at the byte. Whether it really ends the part can
// depend on the scheme or an override, so the states decide that with ends_authority() or
// ends_segment.
constexpr std::array<std::uint8_t, 256> kByteClasses = [] {
  std::array<std::uint8_t, 256> classes{};
  for (unsigned c = 0; c < 256; ++c) {
    if (c == ':' || c == '/' || c == '?' || c == '#' || c == '\\' || c == '[' || c == ']') classes[c] |= kEndsHost;
    if ((classes[c] & kEndsHost) != 0 || c == '@') classes[c] |= kInAuthority;
    if (in_encode_set(static_cast<unsigned char>(c), EncodeSet::Path) || c == '/' || c == '\\') {
      classes[c] |= kEndsPathRun;
    }
  }
  return classes;
}();

bool has_class(char c, ByteClass byte_class) { return (kByteClasses[static_cast<unsigned char>(c)] & byte_class) != 0; }

// Whether any byte is non-ASCII, and whether any is a tab or newline, eight bytes at a time.
struct InputFlags {
  bool non_ascii = false;
  bool tab_or_newline = false;
};

InputFlags scan_input(std::string_view input) {
  constexpr std::uint64_t kOnes = 0x0101010101010101;
  constexpr std::uint64_t kHighBits = 0x8080808080808080;
  std::uint64_t high = 0;
  std::uint64_t below_0e = 0;  // bytes under 0x0E may be tabs or newlines
  std::size_t i = 0;
  for (; i + 8 <= input.size(); i += 8) {
    std::uint64_t word;
    // memcpy reads the eight bytes whatever their alignment.
    std::memcpy(&word, input.data() + i, 8);
    high |= word;
    // A byte below 0x0E borrows into its high bit while ~word has that bit set. A borrow from a
    // neighbouring byte can mark 0x0E as well, so the result only means "maybe", and the search
    // after the loops settles it.
    below_0e |= (word - kOnes * 0x0E) & ~word;
  }
  InputFlags flags;
  flags.non_ascii = (high & kHighBits) != 0;
  bool maybe_tab_or_newline = (below_0e & kHighBits) != 0;
  for (; i < input.size(); ++i) {
    const auto byte = static_cast<unsigned char>(input[i]);
    flags.non_ascii |= byte >= 0x80;
    maybe_tab_or_newline |= byte < 0x0E;
  }
  if (maybe_tab_or_newline) {
    flags.tab_or_newline = std::any_of(input.begin(), input.end(), [](char c) {
      return is_ascii_tab_or_newline(static_cast<unsigned char>(c));
    });
  }
  return flags;
}

// Leading and trailing C0 controls and spaces go (when trim), invalid UTF-8 becomes U+FFFD, then
// every tab and newline anywhere goes. Most inputs need none of it and are read where they are.
std::string_view prepare_input(std::string_view input, bool trim, std::string& storage) {
  if (trim) {
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.front()))) input.remove_prefix(1);
    while (!input.empty() && is_c0_control_or_space(static_cast<unsigned char>(input.back()))) input.remove_suffix(1);
  }
  const InputFlags flags = scan_input(input);
  // The repair comes before the tabs go. The bytes of a character split by a tab are therefore
  // invalid and replaced, rather than joined into a character by removing the tab.
  if (flags.non_ascii && !is_valid_utf8(input)) {
    storage = to_valid_utf8(input);
    input = storage;
  }
  if (flags.tab_or_newline) {
    // A second string is needed because `input` may already be a view of `storage`.
    std::string kept;
    kept.reserve(input.size());
    for (char c : input) {
      if (!is_ascii_tab_or_newline(static_cast<unsigned char>(c))) kept.push_back(c);
    }
    storage = std::move(kept);
    input = storage;
  }
  return input;
}

}  // namespace

Parser::Parser(std::string_view input, Url& url, const Url* base, std::optional<ParserState> state_override)
    : input_(input),
      end_(static_cast<std::ptrdiff_t>(input.size())),
      url_(url),
      base_(base),
      state_override_(state_override),
      state_(state_override.value_or(ParserState::SchemeStart)) {}

std::optional<Url> Parser::parse(std::string_view input, const Url* base) {
  // The parser's input_ may be a view of this string, so it has to outlive the parser.
  std::string storage;
  const std::string_view prepared = prepare_input(input, true, storage);
  std::optional<Url> url(std::in_place);
  Parser parser(prepared, *url, base, std::nullopt);
  // One named result, so that it is built in place.
  if (!parser.run()) url.reset();
  return url;
}

// Spaces around a component are kept as data, unlike around a whole URL. A failure can leave `url`
// partly changed: a Host override on "a:99999" has set the host by the time the port fails.
bool Parser::parse_component(std::string_view input, Url& url, ParserState state_override) {
  std::string storage;
  Parser parser(prepare_input(input, false, storage), url, nullptr, state_override);
  return parser.run();
}

// The end is tested after the step, so the current state also gets to see kEof and finish its
// part. A state that steps back at the end hands kEof on to the next one: empty input goes through
// scheme_start and on to no_scheme this way.
bool Parser::run() {
  while (true) {
    switch (step(at(pointer_))) {
      case Step::Failure:
        return false;
      case Step::Done:
        return true;
      case Step::Continue:
        break;
    }
    if (pointer_ >= end_) return true;
    ++pointer_;
  }
}

Parser::Step Parser::step(int c) {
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
  if (!is_ascii_alpha(static_cast<char32_t>(at(from))) || (at(from + 1) != ':' && at(from + 1) != '|')) return false;
  // "C:" counts only when the input ends there or a separator follows, so "C:x" is an ordinary
  // segment.
  const int third = at(from + 2);
  return third == kEof || third == '/' || third == '\\' || third == '?' || third == '#';
}

void Parser::take_base_authority() {
  url_.username_ = base_->username_;
  url_.password_ = base_->password_;
  url_.host_ = base_->host_;
  url_.port_ = base_->port_;
}

// Text and kind have to be copied together, as the states branch on the kind without looking at
// the text.
void Parser::set_scheme_from(const Url& other) {
  url_.scheme_ = other.scheme_;
  url_.scheme_kind_ = other.scheme_kind_;
}

Parser::Step Parser::scheme_start(int c) {
  if (c != kEof && is_ascii_alpha(static_cast<char32_t>(c))) {
    state_ = ParserState::Scheme;
  } else if (!state_override_) {
    state_ = ParserState::NoScheme;
    --pointer_;
  } else {
    return Step::Failure;
  }
  return Step::Continue;
}

// The scheme state starts right after the scheme start state's letter: the scheme is the run
// from the input's first byte.
Parser::Step Parser::scheme(int c) {
  std::ptrdiff_t end = pointer_;
  if (c != kEof) {
    while (end < end_ && is_scheme_byte(input_[static_cast<std::size_t>(end)])) ++end;
  }
  pointer_ = end;
  c = at(pointer_);
  if (c == ':') {
    // With a state override the URL keeps its scheme until the checks below pass.
    std::string& scheme = state_override_ ? buffer_ : url_.scheme_;
    scheme.assign(input_.data(), static_cast<std::size_t>(end));
    for (char& byte : scheme) byte = static_cast<char>(byte | ((byte >= 'A' && byte <= 'Z') ? 0x20 : 0));
    const SchemeKind kind = scheme_kind(scheme);
    if (state_override_) {
      // An override cannot turn a special URL into a non-special one or back. Done leaves the URL
      // as it was and still reports success.
      if (special() != (kind != SchemeKind::NotSpecial)) return Step::Done;
      // A file URL cannot hold credentials or a port, so a URL that has either keeps its scheme.
      // The next check keeps a file URL with an empty host from taking a scheme that needs one.
      if ((url_.includes_credentials() || url_.port_) && kind == SchemeKind::File) return Step::Done;
      if (is_file() && url_.host_ && url_.host_->is_empty()) return Step::Done;
      url_.scheme_ = std::move(buffer_);
      url_.scheme_kind_ = kind;
      // A port that was worth storing under the old scheme can be the default of the new one: 443
      // under http goes when the scheme becomes https.
      if (url_.port_ && url_.port_ == default_port(kind)) url_.port_.reset();
      return Step::Done;
    }
    url_.scheme_kind_ = kind;
    if (is_file()) {
      state_ = ParserState::File;
    } else if (special() && base_ && base_->scheme_kind_ == kind) {
      // With an https base, "https:x" may still be a relative reference; the next state tells by
      // the slashes.
      state_ = ParserState::SpecialRelativeOrAuthority;
    } else if (special()) {
      state_ = ParserState::SpecialAuthoritySlashes;
    } else if (remaining_starts_with('/')) {
      state_ = ParserState::PathOrAuthority;
      // Takes the first slash; path_or_authority() then decides by whether a second one follows.
      ++pointer_;
    } else {
      url_.path_.clear();
      // No slash follows the scheme, as in "mailto:x", so the rest is kept as plain text and not
      // split into segments.
      url_.opaque_path_ = true;
      state_ = ParserState::OpaquePath;
    }
    return Step::Continue;
  }
  if (!state_override_) {
    buffer_.clear();
    state_ = ParserState::NoScheme;
    // There was no ":" after the run, so it was not a scheme and the input is read again from its
    // first byte: run() turns -1 into 0.
    pointer_ = -1;
    return Step::Continue;
  }
  return Step::Failure;
}

Parser::Step Parser::no_scheme(int c) {
  // Without a base the input needs a scheme of its own. A base with an opaque path takes nothing
  // but a fragment: against "mailto:x", "#a" works and "a" fails.
  if (!base_ || (base_->has_opaque_path() && c != '#')) return Step::Failure;
  if (base_->has_opaque_path() && c == '#') {
    set_scheme_from(*base_);
    url_.path_ = base_->path_;
    url_.opaque_path_ = true;
    url_.query_ = base_->query_;
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (base_->scheme_kind_ != SchemeKind::File) {
    state_ = ParserState::Relative;
    --pointer_;
  } else {
    state_ = ParserState::File;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_relative_or_authority(int c) {
  // It takes both slashes to start a new authority: "https:/x" against an https base keeps the
  // base's host.
  if (c == '/' && remaining_starts_with('/')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
    ++pointer_;
  } else {
    state_ = ParserState::Relative;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::path_or_authority(int c) {
  if (c == '/') {
    state_ = ParserState::Authority;
  } else {
    // The slash taken in scheme() is not lost: open_segment() writes it again, so "foo:/x" has the
    // path "/x".
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::relative(int c) {
  set_scheme_from(*base_);
  if (c == '/' || (special() && c == '\\')) {
    state_ = ParserState::RelativeSlash;
    return Step::Continue;
  }
  // Everything is copied from the base first, and the branches below drop what the reference
  // replaces. An empty reference keeps the base's path and query but not its fragment.
  take_base_authority();
  url_.path_ = base_->path_;
  url_.opaque_path_ = base_->opaque_path_;
  url_.query_ = base_->query_;
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  } else if (c != kEof) {
    url_.query_.reset();
    // Drops the base's last segment, so "c" against "/a/b" gives "/a/c".
    url_.shorten_path();
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::relative_slash(int c) {
  if (special() && (c == '/' || c == '\\')) {
    state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  } else if (c == '/') {
    state_ = ParserState::Authority;
  } else {
    // A single slash keeps the base's authority and begins a new path; the two branches above
    // leave the authority unset for the input to supply.
    take_base_authority();
    state_ = ParserState::Path;
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_authority_slashes(int c) {
  state_ = ParserState::SpecialAuthorityIgnoreSlashes;
  if (c == '/' && remaining_starts_with('/')) {
    ++pointer_;
  } else {
    --pointer_;
  }
  return Step::Continue;
}

Parser::Step Parser::special_authority_ignore_slashes(int c) {
  if (c != '/' && c != '\\') {
    state_ = ParserState::Authority;
    --pointer_;
  }
  return Step::Continue;
}

// The whole authority at once: everything before its last "@" is userinfo (earlier "@"s are
// escaped as the userinfo set escapes them), split at the first ":". The same scan finds where
// the host after the last "@" ends, as the host state would: at the first ":" outside brackets,
// or where the authority ends.
Parser::Step Parser::authority(int) {
  std::ptrdiff_t end = pointer_;
  std::ptrdiff_t last_at = -1;
  std::ptrdiff_t host_colon = -1;
  bool inside_brackets = false;
  while (end < end_) {
    const char byte = input_[static_cast<std::size_t>(end)];
    if (!has_class(byte, kInAuthority)) {
      ++end;
      continue;
    }
    const auto c = static_cast<unsigned char>(byte);
    if (ends_authority(c)) break;
    if (c == '@') {
      last_at = end;
      // A later "@" turns everything before it into userinfo, so what was noted about the host
      // starts over.
      host_colon = -1;
      inside_brackets = false;
    } else if (c == '[') {
      inside_brackets = true;
    } else if (c == ']') {
      inside_brackets = false;
    } else if (c == ':' && !inside_brackets && host_colon < 0) {
      host_colon = end;
    }
    ++end;
  }
  if (last_at >= 0) {
    if (last_at + 1 == end) return Step::Failure;
    const std::string_view userinfo =
        input_.substr(static_cast<std::size_t>(pointer_), static_cast<std::size_t>(last_at - pointer_));
    // In "u:p@q@h" the last "@" is at index 5, so the user name is "u" and the password "p@q",
    // written as "p%40q".
    const std::size_t colon = userinfo.find(':');
    append_percent_encoded(url_.username_, userinfo.substr(0, colon), EncodeSet::Userinfo);
    if (colon != std::string_view::npos) {
      append_percent_encoded(url_.password_, userinfo.substr(colon + 1), EncodeSet::Userinfo);
    }
    pointer_ = last_at + 1;
  }
  // Passed to host() to spare it a second scan. The byte at this index, if there is one, is one
  // that ends the host.
  host_end_ = host_colon >= 0 ? host_colon : end;
  state_ = ParserState::Host;
  --pointer_;
  return Step::Continue;
}

Parser::Step Parser::host(int) {
  // File hosts have their own rules, with no port and "localhost" made empty, so an override moves
  // over to file_host().
  if (state_override_ && is_file()) {
    --pointer_;
    state_ = ParserState::FileHost;
    return Step::Continue;
  }
  // A value of -1 means that an override started here and the loop has to find the end itself.
  // With an end from authority() the loop stops at once. The value is good for one use and is
  // cleared.
  std::ptrdiff_t end = host_end_ >= 0 ? host_end_ : pointer_;
  host_end_ = -1;
  bool inside_brackets = false;
  while (end < end_) {
    const char byte = input_[static_cast<std::size_t>(end)];
    if (!has_class(byte, kEndsHost)) {
      ++end;
      continue;
    }
    const auto c = static_cast<unsigned char>(byte);
    if ((c == ':' && !inside_brackets) || ends_authority(c)) break;
    if (c == '[') inside_brackets = true;
    if (c == ']') inside_brackets = false;
    ++end;
  }
  const std::string_view text =
      input_.substr(static_cast<std::size_t>(pointer_), static_cast<std::size_t>(end - pointer_));
  pointer_ = end;
  if (at(pointer_) == ':') {
    // A port needs a host in front of it, whatever the scheme.
    if (text.empty()) return Step::Failure;
    // A Hostname override refuses a port, where a Host override goes on to read it.
    if (state_override_ == ParserState::Hostname) return Step::Failure;
    auto parsed = parse_host(text, !special());
    if (!parsed) return Step::Failure;
    url_.host_ = std::move(*parsed);
    state_ = ParserState::Port;
    return Step::Continue;
  }
  // The byte that ended the host belongs to path_start(), unlike the ":" above, which is consumed.
  --pointer_;
  if (special() && text.empty()) return Step::Failure;
  // An override may not empty the host while credentials or a port depend on it; the URL stays as
  // it is.
  if (state_override_ && text.empty() && (url_.includes_credentials() || url_.port_)) return Step::Done;
  auto parsed = parse_host(text, !special());
  if (!parsed) return Step::Failure;
  url_.host_ = std::move(*parsed);
  state_ = ParserState::PathStart;
  if (state_override_) return Step::Done;
  return Step::Continue;
}

Parser::Step Parser::port(int c) {
  if (c != kEof && is_ascii_digit(static_cast<char32_t>(c))) {
    buffer_.push_back(static_cast<char>(c));
    return Step::Continue;
  }
  // Under an override the first non-digit ends the port, so "8080x" sets 8080. Without one the
  // same text falls through to the failure at the end.
  if (c == kEof || ends_authority(c) || state_override_) {
    if (!buffer_.empty()) {
      std::uint32_t value = 0;
      for (char digit : buffer_) {
        value = value * 10 + static_cast<std::uint32_t>(digit - '0');
        // Testing after each digit keeps `value` at no more than 0xFFFF * 10 + 9, so a long run of
        // digits cannot overflow it.
        if (value > 0xFFFF) return Step::Failure;
      }
      const auto port = static_cast<std::uint16_t>(value);
      if (default_port(url_.scheme_kind_) == port) {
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

Parser::Step Parser::file(int c) {
  url_.scheme_ = "file";
  url_.scheme_kind_ = SchemeKind::File;
  // A file URL has a host even when none is written: the empty one, unless the base or file_host()
  // supplies another.
  url_.host_ = Host{EmptyHost{}};
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileSlash;
  } else if (base_ && base_->scheme_kind_ == SchemeKind::File) {
    url_.host_ = base_->host_;
    url_.path_ = base_->path_;
    url_.opaque_path_ = base_->opaque_path_;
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
        url_.path_.clear();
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

Parser::Step Parser::file_slash(int c) {
  if (c == '/' || c == '\\') {
    state_ = ParserState::FileHost;
    return Step::Continue;
  }
  if (base_ && base_->scheme_kind_ == SchemeKind::File) {
    url_.host_ = base_->host_;
    if (!starts_with_windows_drive_letter(pointer_) && !base_->has_opaque_path()) {
      // The base's first segment, when it is a normalized drive letter ("/C:" or "/C:/...").
      const std::string_view base_path = base_->path_;
      if (base_path.size() >= 3 && base_path[0] == '/' && is_ascii_alpha(static_cast<unsigned char>(base_path[1])) &&
          base_path[2] == ':' && (base_path.size() == 3 || base_path[3] == '/')) {
        url_.path_.append(base_path.substr(0, 3));
      }
    }
  }
  state_ = ParserState::Path;
  --pointer_;
  return Step::Continue;
}

Parser::Step Parser::file_host(int c) {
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
      auto parsed = parse_host(buffer_, !special());
      if (!parsed) return Step::Failure;
      if (*parsed == Host{Domain{"localhost"}}) parsed = Host{EmptyHost{}};
      url_.host_ = std::move(*parsed);
      if (state_override_) return Step::Done;
      // Without this, open_segment() would take the host for a drive letter and write it into the
      // path.
      buffer_.clear();
      state_ = ParserState::PathStart;
    }
    return Step::Continue;
  }
  buffer_.push_back(static_cast<char>(c));
  return Step::Continue;
}

Parser::Step Parser::path_start(int c) {
  // The path, query and fragment are written from what is left of the input: one reservation.
  const auto left = static_cast<std::size_t>(end_ - std::max<std::ptrdiff_t>(pointer_, 0));
  url_.path_.reserve(url_.path_.size() + left + 1);
  if (special()) {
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
    url_.path_.push_back('/');
  }
  return Step::Continue;
}

void Parser::open_segment() {
  // Holds the index of the segment's slash, so that close_segment() can cut the segment and its
  // slash together. It is -1 while no segment is open.
  segment_start_ = static_cast<std::ptrdiff_t>(url_.path_.size());
  url_.path_.push_back('/');
  // A drive letter that the file host state left in the buffer.
  if (!buffer_.empty()) {
    url_.path_ += buffer_;
    buffer_.clear();
  }
}

void Parser::close_segment(bool slash) {
  std::string& path = url_.path_;
  const auto start = static_cast<std::size_t>(segment_start_);
  const std::string_view segment = std::string_view(path).substr(start + 1);
  segment_start_ = -1;
  // Only a segment that starts with "." or "%" can be a dot segment, and only file paths have drive letters.
  if (segment.empty() || (segment[0] != '.' && segment[0] != '%' && !is_file())) return;
  if (is_double_dot_segment(segment)) {
    // Takes off the ".." with its slash, then the segment before it: "/a/b/.." is cut to "/a".
    // With no slash to follow, one is added to give "/a/"; otherwise the next open_segment()
    // writes it.
    path.resize(start);
    url_.shorten_path();
    if (!slash) path.push_back('/');
  } else if (is_single_dot_segment(segment)) {
    path.resize(start);
    if (!slash) path.push_back('/');
  } else if (is_file() && start == 0 && is_windows_drive_letter(segment)) {
    // With `start` at 0 the path is a slash, the letter and then the colon or bar, so index 2 is
    // the one to normalise.
    path[2] = ':';
  }
}

// Runs of bytes outside the path percent-encode set are copied whole; a backslash in a
// non-special URL stays as it is.
Parser::Step Parser::path(int c) {
  // Under an override "?" and "#" do not end the path; they are in the path encode set and get
  // escaped below.
  const auto ends_segment = [this](int b) {
    return b == kEof || b == '/' || (b == '\\' && special()) || (!state_override_ && (b == '?' || b == '#'));
  };
  std::string& out = url_.path_;
  while (true) {
    if (segment_start_ < 0) open_segment();
    while (!ends_segment(c)) {
      auto run = static_cast<std::size_t>(pointer_);
      while (run < input_.size() && !has_class(input_[run], kEndsPathRun)) ++run;
      out.append(input_.data() + pointer_, run - static_cast<std::size_t>(pointer_));
      pointer_ = static_cast<std::ptrdiff_t>(run);
      c = at(pointer_);
      if (ends_segment(c)) break;
      if (c == '\\') {
        out.push_back('\\');
      } else {
        // Escaping a byte at a time also serves multi-byte characters: U+00E9 is C3 A9 in UTF-8
        // and becomes "%C3%A9".
        append_escaped_byte(out, static_cast<unsigned char>(c));
      }
      c = at(++pointer_);
    }
    // The inner loop stops only where ends_segment holds, so what is neither the end, "?" nor "#"
    // is a slash, or a backslash in a special URL.
    const bool slash = c != kEof && c != '?' && c != '#';
    close_segment(slash);
    // A slash starts the next segment at once, as the next step of this state would.
    if (!slash || pointer_ + 1 >= end_) break;
    // A slash that is the last byte has already left the loop. run() then calls this state with
    // kEof, which opens the empty last segment, so "/a/" keeps its final slash.
    c = at(++pointer_);
  }
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  }
  return Step::Continue;
}

Parser::Step Parser::opaque_path(int) {
  std::ptrdiff_t end = pointer_;
  while (end < end_ && input_[static_cast<std::size_t>(end)] != '?' && input_[static_cast<std::size_t>(end)] != '#') ++end;
  std::string_view run =
      input_.substr(static_cast<std::size_t>(pointer_), static_cast<std::size_t>(end - pointer_));
  pointer_ = end;
  const int c = at(pointer_);
  // A space right before the query or fragment is written escaped, so that the path does not
  // end in a space once they go.
  const bool space_before_end = c != kEof && !run.empty() && run.back() == ' ';
  // Only the last space is taken out of the run and escaped: "data:a  ?q" gets the path "a %20".
  if (space_before_end) run.remove_suffix(1);
  append_percent_encoded(url_.path_, run, EncodeSet::C0Control);
  if (space_before_end) url_.path_ += "%20";
  if (c == '?') {
    url_.query_ = std::string{};
    state_ = ParserState::Query;
  } else if (c == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  }
  return Step::Continue;
}

Parser::Step Parser::query(int) {
  std::size_t end = input_.size();
  // Under an override "#" is part of the query. Without one, std::min turns a find() that fails
  // into the end of the input.
  if (!state_override_) end = std::min(input_.find('#', static_cast<std::size_t>(pointer_)), end);
  if (!url_.query_) url_.query_ = std::string{};
  const auto start = static_cast<std::size_t>(pointer_);
  // The special set also escapes the apostrophe.
  append_percent_encoded(*url_.query_, input_.substr(start, end - start),
                         special() ? EncodeSet::SpecialQuery : EncodeSet::Query);
  pointer_ = static_cast<std::ptrdiff_t>(end);
  if (at(pointer_) == '#') {
    url_.fragment_ = std::string{};
    state_ = ParserState::Fragment;
  }
  return Step::Continue;
}

Parser::Step Parser::fragment(int) {
  // The state that met the "#" has already set an empty fragment, so an address ending in "#" has
  // an empty fragment and not none.
  if (pointer_ >= end_) return Step::Continue;
  if (!url_.fragment_) url_.fragment_ = std::string{};
  // The fragment takes everything that is left, further "#" bytes included.
  append_percent_encoded(*url_.fragment_, input_.substr(static_cast<std::size_t>(pointer_)), EncodeSet::Fragment);
  pointer_ = end_;
  return Step::Continue;
}

std::optional<Url> parse(std::string_view input, const Url* base) { return Parser::parse(input, base); }

}  // namespace kolmi::url
