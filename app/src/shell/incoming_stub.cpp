/*
 * Keeps arguments and later URLs in one ordered list, which copies of the queue share.
 */
#include "shell/incoming_stub.h"

namespace local_files {

Incoming Incoming::from_args(std::vector<std::string> args) {
  Incoming q;
  *q.items_ = std::move(args);
  return q;
}

void Incoming::push_urls(std::vector<std::string> urls) {
  for (auto& u : urls) items_->push_back(std::move(u));
}

}  // namespace local_files
