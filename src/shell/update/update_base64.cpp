#include "shell/update/update_base64.h"

#include <array>
#include <cstdint>

namespace kolmi::shell {
namespace {

// Written here because the library decoders disagree with the rules pages rely on:
// GLib's passes over stray bytes instead of refusing them and reads on past an "=";
// OpenSSL's refuses blanks inside a piece and input not padded to groups of four.
enum : std::int8_t { kInvalid = -1, kSkip = -2, kEnd = -3 };

constexpr std::array<std::int8_t, 256> make_table() {
  std::array<std::int8_t, 256> table{};
  table.fill(kInvalid);
  for (int i = 0; i < 26; ++i) {
    table['A' + i] = static_cast<std::int8_t>(i);
    table['a' + i] = static_cast<std::int8_t>(26 + i);
  }
  for (int i = 0; i < 10; ++i) table['0' + i] = static_cast<std::int8_t>(52 + i);
  table['+'] = 62;
  table['/'] = 63;
  table['\t'] = table['\n'] = table['\r'] = table[' '] = kSkip;
  table['='] = kEnd;
  return table;
}

constexpr auto kSymbols = make_table();

// The symbol's six bits already shifted to their place in a group of four; any byte that is
// not a symbol sets a bit above the group's 24, so one test covers all four.
constexpr std::uint32_t kNotSymbol = 0x80000000u;

constexpr std::array<std::uint32_t, 256> make_shifted(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int i = 0; i < 256; ++i) {
    table[i] = kSymbols[i] < 0 ? kNotSymbol : std::uint32_t(kSymbols[i]) << shift;
  }
  return table;
}

constexpr auto kFirst = make_shifted(18), kSecond = make_shifted(12), kThird = make_shifted(6),
               kFourth = make_shifted(0);

}  // namespace

std::optional<std::string> decode_base64_chunk(std::string_view data) {
  std::string out(data.size() / 4 * 3 + 3, '\0');
  char* write = out.data();
  const auto* read = reinterpret_cast<const unsigned char*>(data.data());
  const unsigned char* const end = read + data.size();
  std::uint32_t pending = 0;
  int pending_bits = 0;
  while (read < end) {
    // Whole groups of four symbols on a byte boundary: the common case, three bytes at once.
    if (pending_bits == 0) {
      while (end - read >= 4) {
        const std::uint32_t group = kFirst[read[0]] | kSecond[read[1]] | kThird[read[2]] | kFourth[read[3]];
        if (group & kNotSymbol) break;
        write[0] = static_cast<char>(group >> 16);
        write[1] = static_cast<char>(group >> 8);
        write[2] = static_cast<char>(group);
        write += 3;
        read += 4;
      }
      if (read == end) break;
    }
    const std::int8_t value = kSymbols[*read++];
    if (value == kEnd) break;
    if (value == kSkip) continue;
    if (value == kInvalid) return std::nullopt;
    pending = (pending << 6) | static_cast<std::uint32_t>(value);
    pending_bits += 6;
    if (pending_bits >= 8) {
      pending_bits -= 8;
      *write++ = static_cast<char>((pending >> pending_bits) & 0xFF);
    }
  }
  out.resize(static_cast<std::size_t>(write - out.data()));
  return out;
}

}  // namespace kolmi::shell
