#pragma once
// STAND-IN for the workspace's queue of incoming files (local_files::Incoming), which the
// workspace library operations build. It only keeps what it is given, in order; nothing
// filters or delivers it yet. When the real queue lands, delete this file and its .cpp and
// include the real header in shell/startup.h and shell/launch_calls.h instead.
#include <memory>
#include <string>
#include <vector>

namespace local_files {

class Incoming {
 public:
  // The command-line arguments after the program path.
  static Incoming from_args(std::vector<std::string> args);
  // URLs handed over by a second launch.
  void push_urls(std::vector<std::string> urls);
  std::vector<std::string> pending() const { return *items_; }

 private:
  std::shared_ptr<std::vector<std::string>> items_ = std::make_shared<std::vector<std::string>>();
};

}  // namespace local_files
