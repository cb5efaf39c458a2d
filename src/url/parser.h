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
  static void set_scheme(Url& url, std::string scheme) { url.scheme_ = std::move(scheme); }
  static void set_query(Url& url, std::optional<std::string> query) { url.query_ = std::move(query); }
  static void set_fragment(Url& url, std::optional<std::string> fragment) { url.fragment_ = std::move(fragment); }

 private:
  enum class Step { Continue, Done, Failure };

  Parser(std::u32string input, Url& url, const Url* base, std::optional<ParserState> state_override);

  bool run();
  Step step(char32_t c);
  char32_t at(std::ptrdiff_t index) const;
  bool remaining_starts_with(char32_t c) const { return at(pointer_ + 1) == c; }
  bool starts_with_windows_drive_letter(std::ptrdiff_t from) const;
  void take_base_authority();

  Step scheme_start(char32_t c);
  Step scheme(char32_t c);
  Step no_scheme(char32_t c);
  Step special_relative_or_authority(char32_t c);
  Step path_or_authority(char32_t c);
  Step relative(char32_t c);
  Step relative_slash(char32_t c);
  Step special_authority_slashes(char32_t c);
  Step special_authority_ignore_slashes(char32_t c);
  Step authority(char32_t c);
  Step host(char32_t c);
  Step port(char32_t c);
  Step file(char32_t c);
  Step file_slash(char32_t c);
  Step file_host(char32_t c);
  Step path_start(char32_t c);
  Step path(char32_t c);
  Step opaque_path(char32_t c);
  Step query(char32_t c);
  Step fragment(char32_t c);

  std::u32string input_;
  Url& url_;
  const Url* base_;
  std::optional<ParserState> state_override_;
  ParserState state_;
  std::ptrdiff_t pointer_ = 0;
  std::string buffer_;
  bool at_sign_seen_ = false;
  bool inside_brackets_ = false;
  bool password_token_seen_ = false;
};

}  // namespace kolmi::url
