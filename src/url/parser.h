// The basic URL parser: https://url.spec.whatwg.org/#concept-basic-url-parser
#pragma once

#include <optional>
#include <string_view>

#include "url/url.h"

namespace kolmi::url {

enum class ParserState {
  SchemeStart,
  Scheme,
  NoScheme,
  SpecialRelativeOrAuthority,
  PathOrAuthority,
  Relative,
  RelativeSlash,
  SpecialAuthoritySlashes,
  SpecialAuthorityIgnoreSlashes,
  Authority,
  Host,
  Hostname,
  Port,
  File,
  FileSlash,
  FileHost,
  PathStart,
  Path,
  OpaquePath,
  Query,
  Fragment,
};

class Parser {
 public:
  static std::optional<Url> parse(std::string_view input, const Url* base);

  // Runs the parser on one component of an existing URL, starting in state_override, as URL
  // pattern canonicalization does. False on failure; url may then be partly changed.
  static bool parse_component(std::string_view input, Url& url, ParserState state_override);

  // Parts of a URL record that component parsing starts from.
  static void set_scheme(Url& url, std::string scheme) {
    url.scheme_ = std::move(scheme);
    url.scheme_kind_ = scheme_kind(url.scheme_);
  }
  static void set_query(Url& url, std::optional<std::string> query) { url.query_ = std::move(query); }
  static void set_fragment(Url& url, std::optional<std::string> fragment) { url.fragment_ = std::move(fragment); }

 private:
  enum class Step { Continue, Done, Failure };

  // input is valid UTF-8 without tabs and newlines. States read it a byte at a time (kEof past
  // its end); the states that take runs (scheme, authority, host, path, opaque path, query,
  // fragment) consume each run at once and leave pointer_ on the byte that ends it.
  Parser(std::string_view input, Url& url, const Url* base, std::optional<ParserState> state_override);

  static constexpr int kEof = -1;

  bool run();
  Step step(int c);
  int at(std::ptrdiff_t index) const {
    if (index < 0 || index >= end_) return kEof;
    return static_cast<unsigned char>(input_[static_cast<std::size_t>(index)]);
  }
  bool remaining_starts_with(char c) const { return at(pointer_ + 1) == c; }
  bool special() const { return url_.scheme_kind_ != SchemeKind::NotSpecial; }
  bool is_file() const { return url_.scheme_kind_ == SchemeKind::File; }
  // "/", "?", "#", and "\\" in special URLs: what ends an authority, a host or a port.
  bool ends_authority(int c) const { return c == '/' || c == '?' || c == '#' || (c == '\\' && special()); }
  bool starts_with_windows_drive_letter(std::ptrdiff_t from) const;
  void take_base_authority();
  void set_scheme_from(const Url& other);
  void open_segment();
  void close_segment(bool slash);

  Step scheme_start(int c);
  Step scheme(int c);
  Step no_scheme(int c);
  Step special_relative_or_authority(int c);
  Step path_or_authority(int c);
  Step relative(int c);
  Step relative_slash(int c);
  Step special_authority_slashes(int c);
  Step special_authority_ignore_slashes(int c);
  Step authority(int c);
  Step host(int c);
  Step port(int c);
  Step file(int c);
  Step file_slash(int c);
  Step file_host(int c);
  Step path_start(int c);
  Step path(int c);
  Step opaque_path(int c);
  Step query(int c);
  Step fragment(int c);

  std::string_view input_;
  std::ptrdiff_t end_;
  Url& url_;
  const Url* base_;
  std::optional<ParserState> state_override_;
  ParserState state_;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;  // the scheme, the port's digits, a file host
  // Where the host that the authority state found ends, for the host state; -1 when unknown.
  std::ptrdiff_t host_end_ = -1;
  // Where the path segment being written starts in url_.path_ (at its "/"), or -1.
  std::ptrdiff_t segment_start_ = -1;
};

}  // namespace kolmi::url
