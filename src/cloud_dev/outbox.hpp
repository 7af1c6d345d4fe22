#pragma once

#include <mutex>
#include <string>
#include <vector>

namespace pilvo::cloud {

struct Mail {
  std::string to;
  std::string purpose;  // "signup" or "recovery"
  std::string link;
};

// cloud-dev sends no mail: links are printed and kept here, where the test
// hooks can read them.
class Outbox {
 public:
  explicit Outbox(bool print = true) : print_(print) {}
  void send(Mail mail);
  std::vector<Mail> all() const;

 private:
  bool print_;
  mutable std::mutex mutex_;
  std::vector<Mail> mails_;
};

}  // namespace pilvo::cloud
