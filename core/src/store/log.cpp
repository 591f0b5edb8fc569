/*
 * Keeps one process-wide sink behind a mutex and passes lines to it, dropping them while none is
 * installed.
 */
#include "store/log.h"

#include <memory>
#include <mutex>
#include <string>

#include "store/text_util.h"

namespace store {

namespace {

std::mutex g_mutex;
std::shared_ptr<const LogSink> g_sink;

}  // namespace

LogSink set_log_sink(LogSink sink) {
  auto next = sink ? std::make_shared<const LogSink>(std::move(sink)) : nullptr;
  std::lock_guard lock(g_mutex);
  std::swap(g_sink, next);
  return next ? *next : LogSink();
}

void log_line(std::string_view line) {
  std::shared_ptr<const LogSink> sink;
  {
    // The lock covers only the pointer copy: the sink survives being replaced mid-call, and may
    // itself log without deadlocking.
    std::lock_guard lock(g_mutex);
    sink = g_sink;
  }
  if (sink) (*sink)(line);
}

void log_message(const Message& message, std::initializer_list<std::string_view> fields) {
  log_line(detail::fill(message.english, fields));
}

}  // namespace store
