// velto-md: one process per user. A later launch hands its files (or a plain reopen) to the
// running one, says on standard error what became of them and exits; the first one starts
// the program.
#include <QGuiApplication>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "base/log.h"
#include "base/version.h"
#include "qt/qt_platform.h"
#include "qt/single_instance.h"
#include "shell/printing_loader.h"
#include "shell/startup.h"
#include "system_player.h"

int main(int argc, char** argv) {
  // Asked by the updater of the copy that installs this one and by scripts/package.sh: it
  // answers before anything is loaded or handed to a running copy.
  if (argc == 2 && std::string_view(argv[1]) == "--version") {
    const std::string_view v = base::version();
    std::printf("velto-md %.*s\n", int(v.size()), v.data());
    return 0;
  }
  printing_loader::install();  // the web engine's library is loaded at the first print
  auto platform = std::make_shared<gui::QtPlatform>(argc, argv);
  QGuiApplication::setDesktopFileName(QString::fromUtf8(startup::APP_ID.data(), qsizetype(startup::APP_ID.size())));
  std::vector<std::string> args(argv + 1, argv + argc);
  const startup::Identity me = startup::this_launch();
  const gui::InstanceOutcome instance =
      gui::single_instance(startup::APP_ID, args, me.library, me.display, startup::deliver);
  if (instance.kind != gui::InstanceOutcome::Kind::First) {
    const startup::HandOff hand_off = startup::report_hand_off(instance, me);
    std::fprintf(stderr, "%s\n", hand_off.line.c_str());
    logging::write_file_only(hand_off.line);
    return hand_off.status;
  }
  audio::install_system_player();
  return startup::run(std::move(platform), std::move(args));
}
