/*
 * Keeps every sent mail in memory under a mutex, printing its link first when asked to; all
 * returns a copy.
 */
#include "cloud_dev/outbox.hpp"

#include <iostream>

namespace pilvo::cloud {

void Outbox::send(Mail mail) {
  if (print_) std::cout << "Surat untuk " << mail.to << " (" << mail.purpose << "): " << mail.link << std::endl;
  std::lock_guard<std::mutex> lock(mutex_);
  mails_.push_back(std::move(mail));
}

std::vector<Mail> Outbox::all() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return mails_;
}

}  // namespace pilvo::cloud
