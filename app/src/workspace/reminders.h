#pragma once
// Due-reminder notifications: which reminders of a listing fall due in a check window, and
// the desktop notification each one raises over the session bus.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "model/model.h"
#include "store/store.h"

namespace reminders {

struct Notice {
  std::string title;
  std::string body;
  bool operator==(const Notice&) const = default;
};

// The notices of the reminders whose notify time lies in (from, to], in listing order; the
// open document's row uses `live` (its editor's reminders) when given.
std::vector<Notice> due(const std::vector<store::Entry>& listing, const std::optional<std::string>& open_id,
                        const std::optional<std::vector<model::InlineReminder>>& live, int64_t from, int64_t to);

// "&", "<" and ">" as entities, so servers that read markup show the text as written.
std::string escape_markup(std::string_view text);

// Hands one notice to the desktop's notification server without waiting for an answer;
// without a session bus nothing happens.
void send(const Notice& notice);

}  // namespace reminders
