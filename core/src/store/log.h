#pragma once
// Where the store says what it repaired, removed or could not do: one line each, in English,
// naming the file. Nothing is said until the program installs its log.

#include <functional>
#include <initializer_list>
#include <string_view>

#include "store/messages.h"

namespace store {

using LogSink = std::function<void(std::string_view line)>;

// Installs the sink (an empty one silences the store); returns the one it replaces. Lines come
// from whichever thread runs the store, so the sink must take them from any thread.
LogSink set_log_sink(LogSink sink);

// One line to the sink, if there is one.
void log_line(std::string_view line);
// A store message in English with its fields, as one line.
void log_message(const Message& message, std::initializer_list<std::string_view> fields);

}  // namespace store
