// Percent-encoding: https://url.spec.whatwg.org/#percent-encoded-bytes
#pragma once

#include <string>
#include <string_view>

namespace kolmi::url {

// Each set contains the ones before it, except that special-query adds to query and path
// adds to query (https://url.spec.whatwg.org/#c0-control-percent-encode-set).
enum class EncodeSet { C0Control, Fragment, Query, SpecialQuery, Path, Userinfo };

bool in_encode_set(char32_t c, EncodeSet set);

// UTF-8 percent-encodes one code point and appends it.
void append_percent_encoded(std::string& out, char32_t c, EncodeSet set);

// UTF-8 percent-encodes text that is already UTF-8 (the query buffer, an opaque host).
std::string percent_encode(std::string_view utf8, EncodeSet set);

// Percent-decodes bytes; "%" not followed by two hex digits stays as it is.
std::string percent_decode(std::string_view input);

}  // namespace kolmi::url
