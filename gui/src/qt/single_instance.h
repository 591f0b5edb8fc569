#pragma once
// One process per user: the first launch listens on a local socket named after the app id and
// the user; a later launch sends its request there (its paths as file:// URLs, or "reopen"
// when it has none, and the library and display it was started for), waits for the running
// process's one-line answer and exits. Needs a Qt application object (QtPlatform makes one).
#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace gui {

struct InstanceMessage {
  bool reopen = false;
  std::vector<std::string> urls;  // file:// URLs
  // What the later launch was started for; absent from a launch that did not say.
  std::optional<std::string> library;
  std::optional<std::string> display;
  bool operator==(const InstanceMessage&) const = default;
};

// Paths are made absolute against the sender's working directory. The message ends with a
// line "end", after which the sender waits for the answer.
std::string encode_instance_message(const std::vector<std::string>& paths,
                                    const std::optional<std::string>& library = std::nullopt,
                                    const std::optional<std::string>& display = std::nullopt);
// Lines other than file:// URLs and the fields above are dropped; none when the message is
// not one of ours.
std::optional<InstanceMessage> decode_instance_message(std::string_view bytes);
std::string single_instance_server_name(std::string_view app_id);

// What became of a launch.
struct InstanceOutcome {
  enum class Kind {
    First,     // this is the running process now
    Answered,  // the running process took the message and answered `answer`
    Silent,    // the message went to a running process that gave no answer in time
  };
  Kind kind = Kind::First;
  std::string answer;  // one line, without its line break
};

// The running process's side: takes a later launch's message (main thread) and gives the one
// line the later launch prints or acts on.
using InstanceHandler = std::function<std::string(InstanceMessage)>;

// First: from then on every later launch's message goes to on_message. Otherwise the message
// went to the running process: the caller reports its answer and exits. `wait` bounds the
// wait for the answer.
InstanceOutcome single_instance(std::string_view app_id, const std::vector<std::string>& paths,
                                const std::optional<std::string>& library, const std::optional<std::string>& display,
                                InstanceHandler on_message,
                                std::chrono::milliseconds wait = std::chrono::milliseconds(5000));

}  // namespace gui
