// The library store on a generated library of 10,000 documents: opening, the
// first listing (reads every file), the second listing (cached), taking back a listing made
// on a copy, saving one 1,000-block document, and as the floor the time to read every file's
// bytes.
// Also the save of one changed block in a 100,000-line Markdown notes file, as
// the save thread does it while a person types, against writing its bytes.

#include <benchmark/benchmark.h>
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "docxml/docxml.h"
#include "markdown/markdown.h"
#include "store/intent.h"
#include "store/store.h"
#include "support/group.h"
#include "support/notes_file.h"

namespace store_bench {

namespace {

namespace fs = std::filesystem;

constexpr int kDocs = 10000;

model::Document sample(int n, int blocks) {
  model::Document d;
  d.title = model::RichText::plain("Document " + std::to_string(n));
  for (int i = 0; i < blocks; ++i)
    d.blocks.push_back(model::Block::paragraph("Paragraph " + std::to_string(i) + " of document " + std::to_string(n) +
                                               ": some ordinary words of a note, written as a person would."));
  return d;
}

// The generated library, made once and removed at exit.
struct Library {
  fs::path root;
  std::string big_id = "big";
  model::Document big = sample(-1, 1000);

  Library() {
    char templ[] = "/tmp/velto-bench-store-XXXXXX";
    if (!::mkdtemp(templ)) std::abort();
    root = fs::path(templ) / "lib";
    ::setenv("XDG_DATA_HOME", (fs::path(templ) / "data").c_str(), 1);
    auto s = store::Store::open_at(root);
    if (!s) std::abort();
    store::Index index;
    for (int n = 0; n < kDocs; ++n) {
      std::string id = store::new_uuid();
      std::string text = docxml::serialize(sample(n, 12));
      FILE* f = std::fopen((root / "docs" / (id + ".xml")).c_str(), "wb");
      std::fwrite(text.data(), 1, text.size(), f);
      std::fclose(f);
      index[id] = store::Meta::fresh(1700000000 + static_cast<std::uint64_t>(n));
    }
    s->index = std::move(index);
    if (!s->save_index()) std::abort();
  }
  ~Library() {
    std::error_code ec;
    fs::remove_all(root.parent_path(), ec);
  }
};

Library& library() {
  static Library lib;
  return lib;
}

void BM_ReadAllBytesFloor(benchmark::State& state) {
  const fs::path docs = library().root / "docs";
  std::size_t total = 0;
  char buf[65536];
  for (auto _ : state) {
    total = 0;
    DIR* dir = ::opendir(docs.c_str());
    while (struct dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      int fd = ::openat(::dirfd(dir), e->d_name, O_RDONLY | O_CLOEXEC);
      ssize_t n;
      while ((n = ::read(fd, buf, sizeof buf)) > 0) total += static_cast<std::size_t>(n);
      ::close(fd);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(total);
  }
  state.counters["bytes"] = static_cast<double>(total);
}

// The floor of a cached listing: reading the folder and one metadata read per
// file, which the listing needs to see that a file is unchanged.
void BM_MetadataFloor(benchmark::State& state) {
  const fs::path docs = library().root / "docs";
  std::size_t total = 0;
  for (auto _ : state) {
    total = 0;
    DIR* dir = ::opendir(docs.c_str());
    while (struct dirent* e = ::readdir(dir)) {
      if (e->d_name[0] == '.') continue;
      struct stat st;
      if (::fstatat(::dirfd(dir), e->d_name, &st, 0) == 0) total += static_cast<std::size_t>(st.st_size);
    }
    ::closedir(dir);
    benchmark::DoNotOptimize(total);
  }
  state.counters["bytes"] = static_cast<double>(total);
}

void BM_Open(benchmark::State& state) {
  const fs::path root = library().root;
  for (auto _ : state) {
    auto s = store::Store::open_at(root);
    if (!s) state.SkipWithError(s.message().c_str());
    benchmark::DoNotOptimize(s);
  }
}

void BM_FirstListing(benchmark::State& state) {
  const fs::path root = library().root;
  for (auto _ : state) {
    state.PauseTiming();
    auto s = store::Store::open_at(root);
    state.ResumeTiming();
    auto rows = s->list();
    if (rows.size() != kDocs) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
    // Closing the store is not part of the listing.
    state.PauseTiming();
    rows.clear();
    { store::Store closing = std::move(*s); }
    state.ResumeTiming();
  }
}

void BM_SecondListing(benchmark::State& state) {
  auto s = store::Store::open_at(library().root);
  (void)s->list();
  for (auto _ : state) {
    auto rows = s->list();
    if (rows.size() != kDocs) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
}

// Taking back a listing made on a copy of the store (as the window does after the library's
// first frame) when the copy wrote the index: a new Markdown file gets its record. Reference:
// BM_Open, which parses the index.
void BM_AdoptListingThatWroteTheIndex(benchmark::State& state) {
  const fs::path root = library().root;
  auto s = store::Store::open_at(root);
  (void)s->list();
  int n = 0;
  for (auto _ : state) {
    state.PauseTiming();
    std::ofstream(root / "docs" / ("adopted-" + std::to_string(n++) + ".md")) << "text\n";
    store::Store copy = s->tree_writer();
    (void)copy.list();
    state.ResumeTiming();
    s->adopt_listing(std::move(copy));
  }
  state.PauseTiming();
  for (int i = 0; i < n; ++i) fs::remove(root / "docs" / ("adopted-" + std::to_string(i) + ".md"));
  (void)s->list();
  state.ResumeTiming();
}

// The same, handing back the last listing's rows as a caller that keeps them does.
void BM_SecondListingReused(benchmark::State& state) {
  auto s = store::Store::open_at(library().root);
  auto rows = s->list();
  for (auto _ : state) {
    rows = s->list(std::move(rows));
    if (rows.size() != kDocs) state.SkipWithError("wrong row count");
    benchmark::DoNotOptimize(rows);
  }
}

void BM_Save1000Blocks(benchmark::State& state) {
  auto s = store::Store::open_at(library().root);
  Library& lib = library();
  for (auto _ : state) {
    auto meta = s->save(lib.big_id, lib.big);
    if (!meta) state.SkipWithError(meta.message().c_str());
  }
}

void BM_BeginWrite(benchmark::State& state) {
  auto s = store::Store::open_at(library().root);
  for (auto _ : state) {
    auto lock = s->begin_write();
    benchmark::DoNotOptimize(lock);
  }
}

using bench::notes_file;

// A library of its own holding the notes file, opened for editing.
struct Notes {
  fs::path root;
  std::optional<store::Store> s;
  std::string id;
  model::Document doc;
  markdown::BlockTokens tokens;  // one per block; a changed block gets a new one
  std::size_t typed_at = 0;      // the paragraph that is typed into

  Notes() {
    root = library().root.parent_path() / "notes";
    s.emplace(store::Store::open_at(root).value());
    const std::string text = notes_file(100'000);
    id = s->create_markdown(markdown::parse_file(text, "Notes"), "").value();
    std::ofstream(s->path(id), std::ios::binary) << text;
    doc = s->load_for_edit(id, false).value();
    for (std::size_t k = 0; k < doc.blocks.size(); ++k) tokens.push_back(std::make_shared<int>(0));
    typed_at = doc.blocks.size() / 2;
    while (!doc.blocks.at(typed_at).kind.is<model::BlockKind::Paragraph>()) ++typed_at;
    // The first save reads the file as another program left it; the ones
    // measured follow a save of this store.
    type();
    if (!s->save(id, doc, &tokens)) std::abort();
  }
  // One character typed at the end of the paragraph.
  void type() {
    doc.blocks[typed_at] = model::Block::paragraph(doc.blocks[typed_at].text.plain_text() + "x");
    tokens[typed_at] = std::make_shared<int>(0);
  }
};

Notes& notes() {
  static Notes n;
  return n;
}

void BM_SaveMarkdown100kLinesTyped(benchmark::State& state) {
  Notes& n = notes();
  for (auto _ : state) {
    state.PauseTiming();
    n.type();
    state.ResumeTiming();
    auto meta = n.s->save(n.id, n.doc, &n.tokens);
    if (!meta) state.SkipWithError(meta.message().c_str());
  }
}

// The reference: the same file's bytes written atomically.
void BM_WriteMarkdown100kLines(benchmark::State& state) {
  Notes& n = notes();
  const std::string bytes = store::read_file(n.s->path(n.id)).value();
  const fs::path target = n.root / "reference.md";
  for (auto _ : state) {
    if (!store::write_atomic(target, bytes)) state.SkipWithError("write failed");
  }
}

// A save of a 52 MB native document, one character typed between saves; with the argument 1
// the saves are 2.1 s apart, so that the file's times alone tell it unchanged (back to back, its
// text is compared). With scripts/save-stretch.sh: how long the file stands unguarded between
// the save's last look at it and the rename that replaces it.
void BM_SaveNative52MB(benchmark::State& state) {
  const fs::path root = library().root.parent_path() / "large";
  auto s = store::Store::open_at(root);
  if (!s) std::abort();
  model::Document doc = sample(-2, 535'000);
  const std::string id = s->create_from(doc).value();
  doc = s->load_for_edit(id, false).value();
  state.counters["bytes"] = static_cast<double>(fs::file_size(s->path(id)));
  for (auto _ : state) {
    state.PauseTiming();
    doc.blocks[1000] = model::Block::paragraph(doc.blocks[1000].text.plain_text() + "x");
    if (state.range(0) == 1) std::this_thread::sleep_for(std::chrono::milliseconds(2100));
    state.ResumeTiming();
    auto meta = s->save(id, doc);
    if (!meta) state.SkipWithError(meta.message().c_str());
  }
}

// Opening a library whose record of intent an import cut short after N entries (N = 0: a
// record of 100 MB, larger than any operation's): the open takes every entry out again, in
// time that grows with N alone, and sets the large record aside unread.
void BM_OpenAfterImportCutShort(benchmark::State& state) {
  const auto n = static_cast<std::size_t>(state.range(0));
  const fs::path root = library().root.parent_path() / ("import-" + std::to_string(n));
  if (!store::Store::open_at(root)) std::abort();
  store::detail::Plan plan;
  plan.operation = "import";
  for (std::size_t i = 0; i < n; ++i) plan.created.push_back(store::new_uuid());
  const std::string text = store::detail::plan_text(plan);
  for (auto _ : state) {
    state.PauseTiming();
    for (const auto& e : fs::directory_iterator(root))
      if (e.path().filename().string().starts_with(".intent")) fs::remove(e.path());
    std::ofstream(root / ".intent", std::ios::binary) << text;
    if (n == 0) fs::resize_file(root / ".intent", std::uintmax_t(100) << 20);
    state.ResumeTiming();
    auto s = store::Store::open_at(root);
    if (!s || s->warnings.size() != 1) state.SkipWithError("not taken out");
  }
  state.counters["entries"] = static_cast<double>(n);
}

}  // namespace

void add() {
  BENCHMARK(BM_ReadAllBytesFloor)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_MetadataFloor)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Open)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_FirstListing)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SecondListing)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SecondListingReused)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_AdoptListingThatWroteTheIndex)->Unit(benchmark::kMillisecond)->Iterations(8);
  BENCHMARK(BM_Save1000Blocks)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_BeginWrite)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SaveMarkdown100kLinesTyped)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_WriteMarkdown100kLines)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SaveNative52MB)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(6);
  BENCHMARK(BM_OpenAfterImportCutShort)
      ->Arg(0)
      ->Arg(100'000)
      ->Arg(1'000'000)
      ->Unit(benchmark::kMillisecond)
      ->Iterations(3);
}

}  // namespace store_bench

VELTO_BENCH_GROUP(store, store_bench::add, nullptr)
