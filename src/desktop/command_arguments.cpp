/*
 * Reads typed arguments of a named command from a JSON object. When an argument is absent or has
 * the wrong type, it throws ArgumentError with an Indonesian message that names the argument and
 * the command. find treats a JSON null as absent, and require builds on it. The optional readers
 * return nothing for an absent value but still throw on a wrong type.
 */
#include "desktop/command_arguments.hpp"

#include <limits>

namespace pilvo {

CommandArguments::CommandArguments(std::string command, const nlohmann::json& arguments)
    : command_(std::move(command)), arguments_(arguments) {
  // Anything but an object, such as an array or null, is refused on construction, so later lookups
  // only ever search an object.
  if (!arguments_.is_object()) throw ArgumentError("Argumen perintah " + command_ + " harus berupa objek");
}

const nlohmann::json* CommandArguments::find(const char* name) const {
  const auto found = arguments_.find(name);
  // An explicit null counts as missing, so {"x": null} reads like {}.
  if (found == arguments_.end() || found->is_null()) return nullptr;
  return &*found;
}

const nlohmann::json& CommandArguments::require(const char* name) const {
  const auto* value = find(name);
  if (!value) throw ArgumentError("Argumen " + std::string(name) + " untuk perintah " + command_ + " tidak ada");
  return *value;
}

void CommandArguments::mistyped(const char* name, const char* expected) const {
  throw ArgumentError("Argumen " + std::string(name) + " untuk perintah " + command_ + " harus berupa " + expected);
}

std::string CommandArguments::text(const char* name) const {
  const auto& value = require(name);
  if (!value.is_string()) mistyped(name, "teks");
  return value.get<std::string>();
}

std::optional<std::string> CommandArguments::optionalText(const char* name) const {
  if (!find(name)) return std::nullopt;
  // A present but mistyped value still throws; only an absent or null value gives nullopt.
  return text(name);
}

bool CommandArguments::boolean(const char* name) const {
  const auto& value = require(name);
  if (!value.is_boolean()) mistyped(name, "boolean");
  return value.get<bool>();
}

std::optional<bool> CommandArguments::optionalBoolean(const char* name) const {
  if (!find(name)) return std::nullopt;
  return boolean(name);
}

double CommandArguments::number(const char* name) const {
  const auto& value = require(name);
  // Integers and floats are both accepted, and both come back as double.
  if (!value.is_number()) mistyped(name, "angka");
  return value.get<double>();
}

std::uint32_t CommandArguments::unsigned32(const char* name) const {
  const auto& value = require(name);
  constexpr auto kMax = std::numeric_limits<std::uint32_t>::max();
  // Unsigned and signed integers are checked separately, and a negative signed value fails both
  // tests, as -1 does.
  if (value.is_number_unsigned() && value.get<std::uint64_t>() <= kMax) {
    return static_cast<std::uint32_t>(value.get<std::uint64_t>());
  }
  if (value.is_number_integer() && value.get<std::int64_t>() >= 0 && value.get<std::int64_t>() <= kMax) {
    return static_cast<std::uint32_t>(value.get<std::int64_t>());
  }
  // A page's 100000 may arrive as 100000.0 from some serialisers; a whole
  // value in range is the same number.
  if (value.is_number_float()) {
    const double number = value.get<double>();
    // The round trip through uint64_t keeps only whole values, so 7.0 passes and 7.5 does not.
    if (number >= 0 && number <= kMax && number == static_cast<double>(static_cast<std::uint64_t>(number))) {
      return static_cast<std::uint32_t>(number);
    }
  }
  // Reached for strings, negative numbers, fractions and values above the 32-bit maximum; mistyped
  // always throws, so the function never falls off its end.
  mistyped(name, "bilangan bulat 0 sampai 4294967295");
}

}  // namespace pilvo
