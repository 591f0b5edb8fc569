#pragma once
// One process per user: the first launch listens on a local socket named after the app id and
// the user; a later launch sends its paths there (as file:// URLs, or "reopen" when it has
// none) and exits. Needs a Qt application object (QtPlatform makes one).
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct InstanceMessage {
  bool reopen = false;
  std::vector<std::string> urls;  // file:// URLs
  bool operator==(const InstanceMessage&) const = default;
};

// Paths are made absolute against the sender's working directory.
std::string encode_instance_message(const std::vector<std::string>& paths);
// Lines other than file:// URLs are dropped; none when the message is not one of ours.
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes);
std::string single_instance_server_name(std::string_view app_id);

// True in the first process, which from then on hands every later launch's message to
// on_message (main thread). False when the paths went to the running process: exit now.
bool single_instance(std::string_view app_id, const std::vector<std::string>& paths,
                     std::function<void(InstanceMessage)> on_message);

}  // namespace gui
