/*
 * Reads a page command's arguments and passes on its one answer. The typed readers start from
 * lookup, directly or through another reader, and lookup separates a body that cannot hold keys, a
 * missing key and a found value; the reader then checks the value's type. Bad input comes back as
 * Unexpected text, worded by argument_error, for the handler to pass on. An answer moves from the
 * call into the shared ReplySlot, where an atomic flag admits the first one and turns later ones
 * away.
 */
#include "webshell/call.h"

#include <cmath>
#include <limits>

#include "webshell/app_core.h"

namespace kolmi::webshell {
namespace {

// The phrases carry their article so that they fit after "not" or "are" in the errors. The default
// stands for the signed, unsigned and floating-point kinds.
const char* type_name(const nlohmann::json& value) {
  switch (value.type()) {
    case nlohmann::json::value_t::null: return "null";
    case nlohmann::json::value_t::boolean: return "a boolean";
    case nlohmann::json::value_t::string: return "a string";
    case nlohmann::json::value_t::array: return "an array";
    case nlohmann::json::value_t::object: return "an object";
    case nlohmann::json::value_t::binary: return "binary data";
    case nlohmann::json::value_t::discarded: return "nothing";
    default: return "a number";
  }
}

}  // namespace

std::string not_found_text(std::string_view command) { return "Command " + std::string(command) + " not found"; }

void ReplySlot::EndedUnanswered::operator()(UniqueFunction<void(Reply)> send) const {
  send(kolmi::Unexpected("Command " + command + " ended without an answer"));
}

bool ReplySlot::answer(Reply reply) {
  // exchange reads and sets the flag in one step, so when two threads answer together just one
  // sees false and takes the sender.
  if (answered_.exchange(true)) return false;
  (*send_.take())(std::move(reply));
  return true;
}

void Call::answer(Reply reply) && {
  // Moving the pointer out leaves reply_ null, so a second answer on this object does nothing.
  if (auto slot = std::move(reply_)) slot->answer(std::move(reply));
}

std::string Call::argument_error(std::string_view key, std::string_view reason) const {
  return command_ + ": argument \"" + std::string(key) + "\" " + std::string(reason);
}

// Has three outcomes, so readers test twice: an error, a null pointer for a missing key, or a
// pointer to the value, which may itself be JSON null. The pointer leads into arguments_ and must
// not outlive the call.
kolmi::Expected<const nlohmann::json*, std::string> Call::lookup(std::string_view key) const {
  if (std::holds_alternative<std::vector<std::uint8_t>>(arguments_.value)) {
    return kolmi::Unexpected(argument_error(key, "cannot be read from a raw byte body"));
  }
  if (std::holds_alternative<Arguments::NotJson>(arguments_.value)) {
    return kolmi::Unexpected(argument_error(key, "cannot be read: the arguments are not JSON"));
  }
  const auto& object = std::get<nlohmann::json>(arguments_.value);
  if (!object.is_object()) {
    return kolmi::Unexpected(argument_error(key, std::string("cannot be read: the arguments are ") +
                                                     type_name(object) + ", not an object"));
  }
  auto it = object.find(key);
  return it == object.end() ? nullptr : &*it;
}

kolmi::Expected<std::string_view, std::string> Call::required_string_view(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return kolmi::Unexpected(found.error());
  // Only a missing key stops here; an explicit JSON null goes on to the type check and reads "must
  // be a string, not null".
  if (!*found) return kolmi::Unexpected(argument_error(key, "is required"));
  if (!(*found)->is_string()) {
    return kolmi::Unexpected(argument_error(key, std::string("must be a string, not ") + type_name(**found)));
  }
  // get_ref refers to the string stored in the arguments; a view of a copy made here would dangle
  // on return.
  return std::string_view((*found)->get_ref<const std::string&>());
}

kolmi::Expected<std::string, std::string> Call::required_string(std::string_view key) const {
  auto view = required_string_view(key);
  if (!view) return kolmi::Unexpected(std::move(view.error()));
  return std::string(*view);
}

kolmi::Expected<std::optional<std::string>, std::string> Call::optional_string(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return kolmi::Unexpected(found.error());
  if (!*found || (*found)->is_null()) return std::optional<std::string>();
  if (!(*found)->is_string()) {
    return kolmi::Unexpected(argument_error(key, std::string("must be a string, not ") + type_name(**found)));
  }
  return std::optional<std::string>((*found)->get<std::string>());
}

kolmi::Expected<std::optional<double>, std::string> Call::optional_f64(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return kolmi::Unexpected(found.error());
  if (!*found || (*found)->is_null()) return std::optional<double>();
  if (!(*found)->is_number()) {
    return kolmi::Unexpected(argument_error(key, std::string("must be a number, not ") + type_name(**found)));
  }
  return std::optional<double>((*found)->get<double>());
}

kolmi::Expected<std::optional<float>, std::string> Call::optional_f32(std::string_view key) const {
  auto wide = optional_f64(key);
  if (!wide) return kolmi::Unexpected(wide.error());
  if (!*wide) return std::optional<float>();
  const double value = **wide;
  // Beyond float's range the nearest float is an infinity; a plain cast would be undefined.
  if (std::fabs(value) > std::numeric_limits<float>::max()) {
    const double largest = std::numeric_limits<float>::max();
    // Floats just below 2^128 lie 2^104 apart, so the rounding border is 2^128 - 2^103.
    // 3.4028235e38 lies under it and becomes the largest float, while 3.5e38 becomes infinity and
    // -3.5e38 negative infinity.
    const double halfway = largest + std::ldexp(1.0, 103);  // half a float step above the largest
    if (std::fabs(value) < halfway) return std::optional<float>(static_cast<float>(value < 0 ? -largest : largest));
    return std::optional<float>(value < 0 ? -std::numeric_limits<float>::infinity()
                                          : std::numeric_limits<float>::infinity());
  }
  return std::optional<float>(static_cast<float>(value));
}

kolmi::Expected<std::optional<std::uint64_t>, std::string> Call::optional_u64(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return kolmi::Unexpected(found.error());
  if (!*found || (*found)->is_null()) return std::optional<std::uint64_t>();
  const nlohmann::json& value = **found;
  if (value.is_number_unsigned()) return std::optional<std::uint64_t>(value.get<std::uint64_t>());
  // A signed value of zero or more fits as well. -1 fails both tests, and so does 3.0, which is
  // stored as floating point.
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0) {
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(value.get<std::int64_t>()));
  }
  return kolmi::Unexpected(argument_error(key, std::string("must be an integer from 0 to 18446744073709551615, not ") +
                                                   (value.is_number() ? "that number" : type_name(value))));
}

kolmi::Expected<nlohmann::json, std::string> Call::optional_json(std::string_view key) const {
  auto found = lookup(key);
  if (!found) return kolmi::Unexpected(found.error());
  return *found ? **found : nlohmann::json();
}

kolmi::Expected<Window, std::string> Call::window() const {
  if (!caller_) return kolmi::Unexpected(command_ + ": the call came from no window");
  return Window(caller_);
}

}  // namespace kolmi::webshell
