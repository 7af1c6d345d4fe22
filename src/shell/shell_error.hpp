#pragma once

#include <stdexcept>
#include <string>

namespace pilvo::shell {

// A window operation or shell facility that failed; what() is the shell's
// own display text, which commands pass through to the page unchanged.
class ShellError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

}  // namespace pilvo::shell
