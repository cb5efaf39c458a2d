/*
 * Parses and writes IPv4 and IPv6 addresses. ends_in_a_number decides whether a domain has to be
 * an IPv4 address; parse_ipv4 then reads one to four parts, each decimal, octal or hexadecimal,
 * the last of which fills the remaining bytes. parse_ipv6 fills eight pieces from left to right
 * and, once the text is read, moves those after "::" to the end. The serialisers give one
 * canonical form, so different spellings of an address end up as the same text.
 */
#include "url/ip_address.h"

#include <cstdint>
#include <array>
#include <string>

#include "url/code_points.h"

namespace kolmi::url {

namespace {

// Values above 2^32 are kept as this marker so arbitrarily long digit runs cannot overflow.
constexpr std::uint64_t kTooLarge = std::uint64_t{1} << 40;

// https://url.spec.whatwg.org/#ipv4-number-parser
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  if (input.empty()) return std::nullopt;
  int radix = 10;
  // "0x10" is 16 and "010" is 8. A lone "0" stays decimal, and "0x" with nothing after it reads as
  // 0.
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    input.remove_prefix(2);
    radix = 16;
  } else if (input.size() >= 2 && input[0] == '0') {
    input.remove_prefix(1);
    radix = 8;
  }
  std::uint64_t value = 0;
  for (char raw : input) {
    const auto c = static_cast<unsigned char>(raw);
    int digit;
    if (radix == 16 && is_ascii_hex_digit(c)) {
      digit = hex_value(c);
    } else if (radix != 16 && c >= '0' && c < '0' + radix) {
      digit = c - '0';
    } else {
      return std::nullopt;
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(digit);
    // The clamped value still fails the range checks in parse_ipv4, whose largest limit is 2^32.
    if (value > kTooLarge) value = kTooLarge;
  }
  return value;
}

}  // namespace

bool ends_in_a_number(std::string_view ascii_domain) {
  if (ascii_domain.empty()) return false;
  // One trailing dot is not a label of its own: "1.2.3.4." is judged by its "4".
  if (ascii_domain.back() == '.') ascii_domain.remove_suffix(1);
  const std::size_t dot = ascii_domain.rfind('.');
  const std::string_view last = dot == std::string_view::npos ? ascii_domain : ascii_domain.substr(dot + 1);
  // Every number form starts with a digit.
  if (last.empty() || !is_ascii_digit(static_cast<unsigned char>(last[0]))) return false;
  // Digits alone count even where parse_ipv4_number refuses them: "09" is not valid octal, so such
  // a host fails in parse_ipv4 instead of passing as a domain.
  if (!last.empty() && last.find_first_not_of("0123456789") == std::string_view::npos) return true;
  return parse_ipv4_number(last).has_value();
}

std::optional<Ipv4Address> parse_ipv4(std::string_view ascii_domain) {
  if (ascii_domain.size() > 1 && ascii_domain.back() == '.') ascii_domain.remove_suffix(1);
  std::array<std::uint64_t, 4> numbers{};
  std::size_t count = 0;
  std::size_t start = 0;
  while (true) {
    const std::size_t dot = ascii_domain.find('.', start);
    const std::string_view part = ascii_domain.substr(start, dot == std::string_view::npos ? dot : dot - start);
    // A fifth part fails here, before it could be written past the array.
    if (count == numbers.size()) return std::nullopt;
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers[count++] = *number;
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  for (std::size_t i = 0; i + 1 < count; ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // The last of `count` parts fills 5 - count bytes, so it must be below 256^(5 - count). In
  // "1.256" the limit is 256^3, and the result is 0x01000100, which is 1.0.1.0.
  std::uint64_t limit = 1;
  for (std::size_t i = count; i < 5; ++i) limit *= 256;
  if (numbers[count - 1] >= limit) return std::nullopt;
  std::uint64_t ipv4 = numbers[count - 1];
  for (std::size_t i = 0; i + 1 < count; ++i) ipv4 += numbers[i] << (8 * (3 - i));
  return Ipv4Address{static_cast<std::uint32_t>(ipv4)};
}

// https://url.spec.whatwg.org/#concept-ipv6-parser
std::optional<Ipv6Address> parse_ipv6(std::string_view input) {
  Ipv6Address address;
  auto& pieces = address.pieces;
  int piece_index = 0;
  // Index of the first piece after "::". Having a value also records that "::" was seen, since a
  // second one fails.
  std::optional<int> compress;
  std::size_t pointer = 0;
  // Reading past the end gives a value no byte can have, so the lookaheads below need no bounds
  // checks.
  const auto at = [&](std::size_t i) -> char32_t {
    return i < input.size() ? static_cast<unsigned char>(input[i]) : 0xFFFFFFFF;
  };
  constexpr char32_t kEof = 0xFFFFFFFF;

  if (at(pointer) == ':') {
    if (at(pointer + 1) != ':') return std::nullopt;
    // The "::" takes up one piece itself, so it stands for at least one zero piece.
    pointer += 2;
    ++piece_index;
    compress = piece_index;
  }
  while (at(pointer) != kEof) {
    // All eight pieces are taken, and more text would write past the array.
    if (piece_index == 8) return std::nullopt;
    if (at(pointer) == ':') {
      if (compress) return std::nullopt;
      ++pointer;
      ++piece_index;
      compress = piece_index;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    while (length < 4 && is_ascii_hex_digit(at(pointer))) {
      value = value * 0x10 + static_cast<unsigned>(hex_value(at(pointer)));
      ++pointer;
      ++length;
    }
    // A dot means that the digits just read as hexadecimal begin an embedded IPv4 address, so the
    // pointer goes back to read them as decimal. The address fills two pieces, hence the limit of
    // 6.
    if (at(pointer) == '.') {
      if (length == 0) return std::nullopt;
      pointer -= length;
      if (piece_index > 6) return std::nullopt;
      int numbers_seen = 0;
      while (at(pointer) != kEof) {
        std::optional<unsigned> ipv4_piece;
        if (numbers_seen > 0) {
          if (at(pointer) == '.' && numbers_seen < 4) {
            ++pointer;
          } else {
            return std::nullopt;
          }
        }
        if (!is_ascii_digit(at(pointer))) return std::nullopt;
        while (is_ascii_digit(at(pointer))) {
          const unsigned number = at(pointer) - '0';
          if (!ipv4_piece) {
            ipv4_piece = number;
          } else if (*ipv4_piece == 0) {
            // A leading zero fails here: "01" is refused, where parse_ipv4 would read it as octal.
            return std::nullopt;
          } else {
            ipv4_piece = *ipv4_piece * 10 + number;
          }
          if (*ipv4_piece > 255) return std::nullopt;
          ++pointer;
        }
        // Two bytes share a piece: "192.168" becomes 192 * 0x100 + 168 = 0xC0A8.
        pieces[piece_index] = static_cast<std::uint16_t>(pieces[piece_index] * 0x100 + *ipv4_piece);
        ++numbers_seen;
        if (numbers_seen == 2 || numbers_seen == 4) ++piece_index;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(pointer) == ':') {
      ++pointer;
      // A single ":" at the end fails. "1::" gets through because its second ":" is still there
      // for the next turn of the loop.
      if (at(pointer) == kEof) return std::nullopt;
    } else if (at(pointer) != kEof) {
      return std::nullopt;
    }
    pieces[piece_index] = static_cast<std::uint16_t>(value);
    ++piece_index;
  }
  // Moves the pieces after "::" to the end, last one first, leaving zeros in the gap. For "1::2"
  // piece_index is 3 and compress is 2, so one swap takes pieces[2] to pieces[7].
  if (compress) {
    int swaps = piece_index - *compress;
    piece_index = 7;
    while (piece_index != 0 && swaps > 0) {
      std::swap(pieces[piece_index], pieces[*compress + swaps - 1]);
      --piece_index;
      --swaps;
    }
  } else if (piece_index != 8) {
    return std::nullopt;
  }
  return address;
}

std::string Ipv4Address::serialize() const {
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((value >> shift) & 0xFF);
    if (shift > 0) out.push_back('.');
  }
  return out;
}

// https://url.spec.whatwg.org/#concept-ipv6-serializer: the first longest run of two or more
// zero pieces becomes "::".
std::string Ipv6Address::serialize() const {
  int compress = -1;
  // Starting at 1 with a strict comparison leaves a single zero piece alone and keeps the first of
  // equally long runs.
  int best_length = 1;
  for (int i = 0; i < 8;) {
    if (pieces[i] != 0) {
      ++i;
      continue;
    }
    int end = i;
    while (end < 8 && pieces[end] == 0) ++end;
    if (end - i > best_length) {
      best_length = end - i;
      compress = i;
    }
    i = end;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out = "[";
  bool ignore_zero = false;
  for (int i = 0; i < 8; ++i) {
    if (ignore_zero && pieces[i] == 0) continue;
    ignore_zero = false;
    if (i == compress) {
      // After an earlier piece one ":" is already written, so one more completes the "::"; at
      // index 0 both are needed.
      out += i == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    bool leading = true;
    for (int shift = 12; shift >= 0; shift -= 4) {
      const int digit = (pieces[i] >> shift) & 0xF;
      // Leading zeros are dropped, but the last digit is written even when zero, so a zero piece
      // gives "0".
      if (digit == 0 && leading && shift > 0) continue;
      leading = false;
      out.push_back(kHex[digit]);
    }
    if (i != 7) out.push_back(':');
  }
  out.push_back(']');
  return out;
}

}  // namespace kolmi::url
