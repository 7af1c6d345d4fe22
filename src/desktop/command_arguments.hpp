#pragma once

#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

namespace pilvo {

// The bridge's own message for a missing or mistyped argument; it is given
// before the command runs, window checks included.
class ArgumentError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Typed access to a command's argument object. Optional arguments may be
// absent or null.
class CommandArguments {
 public:
  // Throws ArgumentError when the arguments are not an object.
  CommandArguments(std::string command, const nlohmann::json& arguments);

  std::string text(const char* name) const;
  std::optional<std::string> optionalText(const char* name) const;
  bool boolean(const char* name) const;
  std::optional<bool> optionalBoolean(const char* name) const;
  double number(const char* name) const;
  std::uint32_t unsigned32(const char* name) const;

 private:
  const nlohmann::json* find(const char* name) const;
  const nlohmann::json& require(const char* name) const;
  [[noreturn]] void mistyped(const char* name, const char* expected) const;

  std::string command_;
  const nlohmann::json& arguments_;
};

}  // namespace pilvo
