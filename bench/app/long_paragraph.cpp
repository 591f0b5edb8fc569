// One long paragraph of 10 KB to 1 MB (and one of 50 MB), alone in a document, in a 1280x800
// window: opening it (reading the stored file, the editor and its first frame's pixels) and a
// letter typed in its middle up to the next frame's pixels. The kinds of text are the rows of
// one table: words ("wordxxxxx " repeated, as a pasted log would be), log lines whose words keep
// changing, CJK without spaces, emoji with skin tones, family sequences, flags and letters with
// three combining marks (no spaces), and Latin words whose letters carry combining marks. Words
// and log lines also as a code block and as a table cell. A text too long to edit (the 50 MB
// one) is opened as the window opens it, read-only in parts: its key shows the notice.
// Counters: first_ms (cold caches: the first open or key of the run), p50_ms and p99_ms (every
// try, warm after the first), ms_per_mb (p50 over the text's size), which stays flat while the
// cost grows linearly with the text, and vs_words: p50 against the words row of the same kind
// and size in the same run.
#include <benchmark/benchmark.h>

#include <QImage>
#include <chrono>
#include <cstdlib>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "docxml/docxml.h"
#include "editor/render/reading.h"
#include "engine/segment.h"
#include "model/table.h"
#include "offscreen.h"
#include "richtext/long_text.h"
#include "support/editor_window.h"
#include "support/group.h"

namespace long_paragraph_bench {

namespace {

using Clock = std::chrono::steady_clock;
using model::Block;
using model::BlockKind;
using model::RichText;

enum Kind { kParagraph, kCode, kCell };

enum Text { kRepeated, kLog, kCjk, kEmoji, kCombining };

void append_utf8(std::string& s, char32_t c) {
  if (c < 0x80) {
    s += char(c);
  } else if (c < 0x800) {
    s += char(0xC0 | c >> 6);
    s += char(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += char(0xE0 | c >> 12);
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  } else {
    s += char(0xF0 | c >> 18);
    s += char(0x80 | (c >> 12 & 0x3F));
    s += char(0x80 | (c >> 6 & 0x3F));
    s += char(0x80 | (c & 0x3F));
  }
}

// kRepeated: "wordxxxxx " again and again; kLog: log lines run together, whose words and
// numbers keep changing (nothing repeats for the caches to find); kCjk: ideographs with a
// full-width comma or stop now and then, no spaces; kEmoji: thumbs up in five skin tones, family
// sequences, flags and "e" with three combining marks in random order, no spaces; kCombining:
// words of Latin letters each carrying one to three combining marks.
std::string long_text(Text what, size_t bytes) {
  std::string s;
  s.reserve(bytes + 64);
  uint32_t seed = 1;
  auto next = [&] { return (seed = seed * 1103515245u + 12345u) >> 16; };
  switch (what) {
    case kRepeated:
      while (s.size() < bytes) s += "wordxxxxx ";
      return s;
    case kLog: {
      static const char* words[] = {"INFO",  "WARN",  "request", "served", "queue",
                                    "depth", "retry", "user",    "cache",  "miss"};
      while (s.size() < bytes) {
        s += "2026-12-16 14:" + std::to_string(10 + next() % 50) + ":" +
             std::to_string(10 + next() % 50) + " ";
        for (int w = 0; w < 6; ++w) {
          s += words[next() % 10];
          s += ' ';
        }
        s += "id=" + std::to_string(next() * 7919u) + " took " + std::to_string(next() % 900) +
             "ms; ";
      }
      return s;
    }
    case kCjk:
      while (s.size() < bytes) {
        const uint32_t clause = 6 + next() % 14;
        for (uint32_t i = 0; i < clause; ++i) append_utf8(s, 0x4E00 + next() % 3000);
        s += next() % 4 == 0 ? "\u3002" : "\uFF0C";
      }
      return s;
    case kEmoji: {
      static const char* units[] = {"\U0001F44D\U0001F3FB",
                                    "\U0001F44D\U0001F3FC",
                                    "\U0001F44D\U0001F3FD",
                                    "\U0001F44D\U0001F3FE",
                                    "\U0001F44D\U0001F3FF",
                                    "\U0001F468\u200D\U0001F469\u200D\U0001F467\u200D\U0001F466",
                                    "\U0001F469\u200D\U0001F469\u200D\U0001F466",
                                    "\U0001F1EF\U0001F1F5",
                                    "\U0001F1EB\U0001F1F7",
                                    "\U0001F1E9\U0001F1EA",
                                    "\U0001F1E8\U0001F1F3",
                                    "e\u0301\u0302\u0303",
                                    "e\u0301\u0302\u0303"};
      while (s.size() < bytes) s += units[next() % 13];
      return s;
    }
    case kCombining:
      while (s.size() < bytes) {
        const uint32_t letters = 2 + next() % 8;
        for (uint32_t i = 0; i < letters; ++i) {
          s += char('a' + next() % 26);
          const uint32_t marks = 1 + next() % 3;
          for (uint32_t m = 0; m < marks; ++m) append_utf8(s, 0x300 + next() % 0x70);
        }
        s += ' ';
      }
      return s;
  }
  return s;
}

// The stored form of a document whose one long text is a paragraph, a code block or a table cell.
std::string stored(Kind kind, Text what, size_t bytes) {
  model::Document d;
  d.title = RichText::plain("Long");
  std::string text = long_text(what, bytes);
  switch (kind) {
    case kParagraph:
      d.blocks.push_back(Block::paragraph(text));
      break;
    case kCode:
      d.blocks.push_back(Block(BlockKind::Code{}, RichText::plain(text)));
      break;
    case kCell: {
      model::Table t;
      t.widths.assign(2, 300.f);
      for (size_t r = 0; r < 2; ++r) {
        std::vector<model::TableCell> row;
        for (size_t c = 0; c < 2; ++c) {
          model::TableCell cell;
          cell.blocks.push_back(Block::paragraph(r == 0 && c == 0 ? text : "cell"));
          row.push_back(std::move(cell));
        }
        t.rows.push_back(std::move(row));
      }
      d.blocks.push_back(Block(BlockKind(std::move(t))));
      break;
    }
  }
  return docxml::serialize(d);
}

// The block that holds the long text.
const Block& long_block(const model::Document& d) {
  const Block& b = d.blocks.at(0);
  if (const auto* t = b.kind.get_if<model::Table>()) return t->rows[0][0].blocks.at(0);
  return b;
}

struct Page : bench::EditorWindow {
  size_t middle = 0;
  bool reading = false;
  explicit Page(const std::string& file) {
    auto doc = docxml::parse(file);
    if (!doc) std::abort();
    // A text too long to edit is opened as the window opens it: read-only, in parts (a key then
    // only shows the notice).
    reading = editor::text::split_long_texts(*doc) > 0;
    // A character's boundary: typing never lands inside a cluster.
    const std::string& text = long_block(*doc).text.text;
    middle = editor::core::next_grapheme(text, text.size() / 2);
    open(std::move(*doc));
    if (reading)
      ed.update(t.app(), [&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
        editor::reading::set_read_only(e, true, cx);
      });
    t.run_until_parked();
  }
  void frame() {
    QImage img = w->image(1);
    benchmark::DoNotOptimize(img.constBits());
  }
  void caret_in_middle() {
    ed.update(t.app(), [&](editor::view::Editor& e, editor::view::Editor::Cx& cx) {
      const model::BlockId id = long_block(e.engine().document()).id;
      e.edit().collapse(editor::core::Pos{id, middle});
      e.changed(w->window(), cx);
    });
    t.run_until_parked();
    frame();
  }
};

double since(Clock::time_point t0) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// The words rows' p50 of this run, per (open or key, kind, size): the reference of the others.
std::map<std::tuple<bool, long, long>, double>& words_p50() {
  static std::map<std::tuple<bool, long, long>, double> m;
  return m;
}

void report(benchmark::State& state, std::vector<double>& ms, bool key, Kind kind, Text what) {
  const size_t bytes = size_t(state.range(0));
  bench::report_times(state, ms);
  if (ms.empty()) return;
  const double p50 = ms[ms.size() / 2];
  state.counters["ms_per_mb"] = p50 * 1e6 / double(bytes);
  const auto at = std::tuple{key, long(kind), long(bytes)};
  if (what == kRepeated) {
    words_p50()[at] = p50;
  } else if (auto it = words_p50().find(at); it != words_p50().end() && it->second > 0) {
    state.counters["vs_words"] = p50 / it->second;
  }
}

void BM_Open(benchmark::State& state, Kind kind, Text what) {
  const size_t bytes = size_t(state.range(0));
  const std::string file = stored(kind, what, bytes);
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    {
      Page p(file);
      p.frame();
      const double d = since(t0);
      state.SetIterationTime(d / 1000);
      ms.push_back(d);
    }
  }
  report(state, ms, false, kind, what);
}

void BM_Key(benchmark::State& state, Kind kind, Text what) {
  const size_t bytes = size_t(state.range(0));
  Page p(stored(kind, what, bytes));
  p.caret_in_middle();
  std::vector<double> ms;
  for (auto _ : state) {
    auto t0 = Clock::now();
    if (p.reading)
      p.w->simulate_keystrokes("a");  // read-only: refused with the notice
    else
      p.w->simulate_input("a");
    p.t.run_until_parked();
    p.frame();
    const double d = since(t0);
    state.SetIterationTime(d / 1000);
    ms.push_back(d);
    state.PauseTiming();
    p.w->simulate_keystrokes("backspace");
    p.t.run_until_parked();
    state.ResumeTiming();
  }
  report(state, ms, true, kind, what);
}

}  // namespace

int run(int argc, char** argv) {
  setenv("TPX_NOBLINK", "1", 1);
  return bench::run_offscreen(argc, argv);
}

void add() {
  auto both = [](Kind kind, Text text, long bytes, int opens) {
    static const char* kinds[] = {"paragraph", "code", "cell"};
    static const char* texts[] = {"words", "log", "cjk", "emoji", "combining"};
    const std::string name = std::string("/") + kinds[kind] + "/" + texts[text];
    benchmark::RegisterBenchmark(("BM_Open" + name).c_str(), BM_Open, kind, text)
        ->Arg(bytes)
        ->ArgName("bytes")
        ->UseManualTime()
        ->Iterations(opens)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark(("BM_Key" + name).c_str(), BM_Key, kind, text)
        ->Arg(bytes)
        ->ArgName("bytes")
        ->UseManualTime()
        ->Iterations(21)
        ->Unit(benchmark::kMillisecond);
  };
  for (Kind kind : {kParagraph, kCode, kCell}) {
    const std::vector<Text> texts =
        kind == kParagraph ? std::vector<Text>{kRepeated, kLog, kCjk, kEmoji, kCombining}
                           : std::vector<Text>{kRepeated, kLog};
    for (long kb : {10, 100, 1000})
      for (Text text : texts) both(kind, text, kb * 1000, kb >= 1000 ? 3 : 5);
  }
  // One line of 50 MB.
  for (Text text : {kRepeated, kCjk, kEmoji}) both(kParagraph, text, 50'000'000, 1);
}

}  // namespace long_paragraph_bench

VELTO_BENCH_GROUP(long_paragraph, long_paragraph_bench::add, long_paragraph_bench::run)
