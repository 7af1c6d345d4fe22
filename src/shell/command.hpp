#pragma once

#include <nlohmann/json.hpp>

#include <functional>
#include <memory>
#include <string>
#include <variant>

namespace pilvo::shell {

// A named native command invoked by a page, with the label of the window whose
// page sent it. The label comes from the shell, never from the page.
struct CommandCall {
  std::string command;
  nlohmann::json arguments = nlohmann::json::object();
  std::string windowLabel;
};

struct Resolved {
  nlohmann::json value;
};
struct Rejected {
  std::string text;  // reaches the page as the plain rejection reason
};
using CommandOutcome = std::variant<Resolved, Rejected>;

// The one answer to a command. It may be given from any thread; the shell
// delivers it on its event loop. An answer that is never given rejects when
// the reply is destroyed, so no page promise is left waiting forever.
class Reply {
 public:
  explicit Reply(std::function<void(CommandOutcome)> deliver);
  Reply(Reply&& other) noexcept;
  Reply& operator=(Reply&&) noexcept;
  Reply(const Reply&) = delete;
  Reply& operator=(const Reply&) = delete;
  ~Reply();

  void resolve(nlohmann::json value);
  void reject(std::string text);

 private:
  void answer(CommandOutcome outcome);
  std::function<void(CommandOutcome)> deliver_;  // empty once answered or moved from
};

inline constexpr const char* kUnansweredCommand = "Perintah berhenti tanpa jawaban";

}  // namespace pilvo::shell
