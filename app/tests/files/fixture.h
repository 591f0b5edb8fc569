#pragma once
// An editor whose document holds file blocks naming files in the temporary library, a fake
// audio player, a recording previewer and small file makers.
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>

#include "editor/fixture.h"
#include "editor/media/doc_images.h"
#include "editor/media/file_ui.h"
#include "pictures/support.h"

namespace files_test {

namespace fs = std::filesystem;
using editor::file::FileKind;

// A player whose state the test sets; it remembers what it was asked.
struct FakePlayer final : editor::file::player::Player {
  bool fail = false;
  // Time stands still while playing; it changes when the test sets it or when seek is called.
  double at = 0, length = 60;
  bool is_playing = false;
  // Stays at -1 until set_volume is called, which tells a test whether a volume was ever set.
  float volume = -1;
  bool failed() const override { return fail; }
  double time() const override { return at; }
  double duration() const override { return length; }
  bool playing() const override { return is_playing; }
  void play() override { is_playing = true; }
  void pause() override { is_playing = false; }
  void seek(double s) override { at = s; }
  void set_volume(float v) override { volume = v; }
};

class FilesTest : public ed_test::EditorTest {
 protected:
  // In the order of opening, shared with the code that asked for them, so a test can change a
  // player already in use.
  std::vector<std::shared_ptr<FakePlayer>> players;
  std::vector<fs::path> opened;    // paths handed to the player
  std::vector<fs::path> previewed; // paths handed to the system preview
  // Copied into a player when it is opened, so it must be set beforehand; players that already
  // exist keep their own fail.
  bool players_fail = false;

  void SetUp() override {
    ed_test::EditorTest::SetUp();
    editor::image::reset_pictures_for_tests();
    editor::image::init_pictures(t.app());
    editor::file::player::set_opener([this](const fs::path& p, std::function<void()>) {
      opened.push_back(p);
      auto fp = std::make_shared<FakePlayer>();
      fp->fail = players_fail;
      players.push_back(fp);
      return std::shared_ptr<editor::file::player::Player>(fp);
    });
    editor::file::set_previewer([this](const fs::path& p) { previewed.push_back(p); });
  }
  // The hooks capture this fixture, so they have to be cleared before it is destroyed.
  void TearDown() override {
    editor::file::player::set_opener({});
    editor::file::set_previewer({});
    editor::file::set_pdf_tool("");
    editor::image::reset_pictures_for_tests();
    ed_test::EditorTest::TearDown();
  }

  fs::path assets() { return library.root / "assets"; }
  // A file of `size` bytes (sparse) at `dir / name`; its path.
  static fs::path sparse(const fs::path& dir, const std::string& name, uint64_t size) {
    fs::create_directories(dir);
    fs::path p = dir / name;
    { std::ofstream(p, std::ios::binary) << ""; }
    // The block above has closed the empty file by now; growing it sets the length without writing
    // the bytes.
    fs::resize_file(p, size);
    return p;
  }
  static fs::path write(const fs::path& dir, const std::string& name, const std::string& bytes) {
    fs::create_directories(dir);
    fs::path p = dir / name;
    // The stream is a temporary that closes at the end of this statement, so the bytes are written
    // out before the path is returned.
    std::ofstream(p, std::ios::binary) << bytes;
    return p;
  }
  // A file inside the library's attachment folder.
  fs::path stored(const std::string& name, const std::string& bytes = "x") {
    // The counter gives each call its own folder, so two files named a.txt become f0/a.txt and
    // f1/a.txt and do not overwrite each other.
    return write(assets() / "files" / ("f" + std::to_string(counter_++)), name, bytes);
  }
  // The process id keeps test runs at the same time apart. The folder lies beside the library, and
  // tests that use it remove it themselves.
  fs::path outside() { return library.root.parent_path() / ("velto-files-outside-" + std::to_string(::getpid())); }

  static ed_test::Block file_block(const fs::path& path, model::FileView view = model::FileView::Preview,
                                   std::string name = {}) {
    model::FileBlock f;
    f.src_key = "path";
    f.src = path.string();
    f.name = name.empty() ? path.filename().string() : name;
    f.view = view;
    return ed_test::Block(model::BlockKind(std::move(f)));
  }
  const model::FileBlock* file_at(size_t i) { return core().document().blocks.at(i).kind.get_if<model::BlockKind::File>(); }
  std::vector<model::BlockKind::Tag> tags() {
    std::vector<model::BlockKind::Tag> out;
    for (const auto& b : core().document().blocks) out.push_back(b.kind.tag());
    return out;
  }
  // Tasks started by drawing finish after the paint, so what they change can need a second draw to
  // show.
  void draw() {
    w->draw();
    t.run_until_parked();
  }
  std::optional<std::string> toast() {
    const auto& tt = get().toast();
    return tt ? std::optional<std::string>(tt->message) : std::nullopt;
  }
  // Looks for text within one drawn piece at a time; a phrase split over two pieces is not found.
  bool shows(const std::string& text) {
    for (const auto& s : w->texts())
      if (s.find(text) != std::string::npos) return true;
    return false;
  }
  int counter_ = 0;
};

}  // namespace files_test
