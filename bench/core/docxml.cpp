// Native document text: parsing into the model and serialising a generated
// 10,000-block document of every kind, with pugixml parsing the same bytes
// into its DOM as a yardstick, and the heap the model of it takes. Warm
// reads follow one another; before each cold one the freed heap is given
// back to the system, so that the read touches fresh pages as the first
// read of a program does.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <new>
#include <pugixml.hpp>
#include <string>

#include "docxml/docxml.h"
#include "support/group.h"

// Every allocation of the program (every group of bench_core) goes through here, so that the
// heap a model takes can be counted: the bytes each block malloc gave can hold. Counting is on
// only while the heap benchmark reads a document; off, it costs one relaxed load.
namespace docxml_counting {
std::atomic<bool> on{false};
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> calls{0};  // allocations made while counting
// Out of line, so that the compiler does not pair a delete with free().
[[gnu::noinline]] void release(void* p) {
  if (on.load(std::memory_order_relaxed))
    live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  std::free(p);
}
}  // namespace docxml_counting

void* operator new(std::size_t n) {
  void* p = std::malloc(n ? n : 1);
  if (!p) throw std::bad_alloc();
  if (docxml_counting::on.load(std::memory_order_relaxed)) {
    docxml_counting::live.fetch_add(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
    docxml_counting::calls.fetch_add(1, std::memory_order_relaxed);
  }
  return p;
}
void* operator new[](std::size_t n) { return ::operator new(n); }
void operator delete(void* p) noexcept {
  if (p) docxml_counting::release(p);
}
void operator delete[](void* p) noexcept { ::operator delete(p); }
void operator delete(void* p, std::size_t) noexcept { ::operator delete(p); }
void operator delete[](void* p, std::size_t) noexcept { ::operator delete(p); }

namespace docxml_bench {

namespace {

using model::Block;

model::RichText plain(std::string_view s) { return model::RichText::plain(s); }

model::Marks with(model::Inline obj) {
  model::Marks m;
  m.set_object(std::move(obj));
  return m;
}

model::Document generate(std::size_t blocks) {
  const std::string obj(model::OBJECT_CHAR);
  model::Marks bold, link;
  bold.bold = true;
  link.set_link("https://example.com/page?id=42&x=1");
  model::Inline math = docxml::to_inline(model::InlineKind::Math{"\\sum_{i=0}^{n} i^2"});
  model::Inline cite = docxml::to_inline(model::InlineDocLink{"doc-123", "Another document"});
  model::Document doc;
  doc.title = plain("Generated document");
  std::size_t i = 0;
  auto para_text = [&] {
    model::RichText rt;
    rt.push("Some ordinary text of a paragraph, with ", {});
    rt.push("bold words", bold);
    rt.push(" and a ", {});
    rt.push("link", link);
    rt.push(" plus a formula ", {});
    rt.push(obj, with(math));
    rt.push(" and a reference ", {});
    rt.push(obj, with(cite));
    rt.push(" <escaped> & done. 中文内容也在这里。 A second sentence makes the paragraph about as long as "
            "an ordinary one written by hand, with a few more words to read.",
            {});
    return rt;
  };
  while (doc.blocks.size() < blocks) {
    switch (i++ % 14) {
      case 0:
      case 1:
      case 2:
        doc.blocks.push_back(Block(model::kind::Paragraph{}, para_text()));
        break;
      case 3:
        doc.blocks.push_back(Block(model::kind::Heading{2, false}, plain("A heading")));
        break;
      case 4: {
        Block li(model::kind::Bulleted{}, para_text());
        li.children.push_back(Block(model::kind::Numbered{}, plain("nested item")));
        doc.blocks.push_back(li);
        break;
      }
      case 5:
        doc.blocks.push_back(Block(model::kind::Checkbox{true}, plain("a task to do")));
        break;
      case 6: {
        model::kind::Code code;
        code.lang = "C++";
        doc.blocks.push_back(Block(code, plain("int main() {\n  return a < b && c;\n}\n")));
        break;
      }
      case 7: {
        Block q(model::kind::Quote{});
        q.children.push_back(Block(model::kind::Paragraph{}, para_text()));
        doc.blocks.push_back(q);
        break;
      }
      case 8: {
        Block c(model::kind::Callout{"💡", "light-blue", std::nullopt, std::nullopt});
        c.children.push_back(Block(model::kind::Paragraph{}, plain("callout text")));
        doc.blocks.push_back(c);
        break;
      }
      case 9:
        doc.blocks.push_back(Block(model::kind::Image{"path", "assets/picture.png", 320.0f, 240.0f, "caption",
                                                      std::nullopt}));
        break;
      case 10: {
        model::Table t;
        t.widths = {100, 100, 100};
        t.header_rows = 1;
        for (int r = 0; r < 3; ++r) {
          std::vector<model::TableCell> row;
          for (int c = 0; c < 3; ++c) {
            model::TableCell cell;
            cell.blocks.push_back(Block(model::kind::Paragraph{}, plain("cell")));
            row.push_back(std::move(cell));
          }
          t.rows.push_back(std::move(row));
        }
        doc.blocks.push_back(Block(std::move(t)));
        break;
      }
      case 11: {
        Block g(model::kind::Grid{});
        for (int c = 0; c < 2; ++c) {
          Block col(model::kind::Column{0.5f});
          col.children.push_back(Block(model::kind::Paragraph{}, plain("column text")));
          g.children.push_back(col);
        }
        doc.blocks.push_back(g);
        break;
      }
      case 12: {
        model::Countdown cd;
        cd.duration = 3600;
        doc.blocks.push_back(Block(cd));
        doc.blocks.push_back(Block(model::FileBlock{"path", "files/report.pdf", "report.pdf", model::FileView::Card}));
        break;
      }
      case 13:
        doc.blocks.push_back(Block(model::kind::Divider{}));
        doc.blocks.push_back(Block(model::kind::Raw{"widget", "<widget kind=\"x\">kept</widget>"}));
        break;
    }
  }
  return doc;
}

const std::string& text() {
  static const std::string t = docxml::serialize(generate(10'000));
  return t;
}

void BM_Parse(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto doc = docxml::parse(t);
    if (!doc) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
  state.counters["bytes"] = static_cast<double>(t.size());
}

// The same, with the documents dropped outside the timed part.
void BM_ParseKeep(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto doc = docxml::parse(t);
    if (!doc) state.SkipWithError("parse failed");
    state.PauseTiming();
    { auto drop = std::move(doc); }
    state.ResumeTiming();
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_ParseDom(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    auto dom = docxml::parse_dom(t);
    benchmark::DoNotOptimize(dom);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_Serialize(benchmark::State& state) {
  const std::string& t = text();
  model::Document doc = std::move(docxml::parse(t).value());
  for (auto _ : state) {
    std::string s = docxml::serialize(doc);
    benchmark::DoNotOptimize(s);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

// One pugixml reading of t, the reference for ours.
void pugixml_parse(benchmark::State& state, const std::string& t) {
  pugi::xml_document doc;
  pugi::xml_parse_result r = doc.load_buffer(t.data(), t.size());
  if (!r) state.SkipWithError(r.description());
  benchmark::DoNotOptimize(doc);
}

// Gives the heap back to the system outside the timed part.
void trim_heap(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

void BM_PugixmlParse(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) pugixml_parse(state, t);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_ParseCold(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    trim_heap(state);
    auto doc = docxml::parse(t);
    if (!doc) state.SkipWithError("parse failed");
    benchmark::DoNotOptimize(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

void BM_PugixmlParseCold(benchmark::State& state) {
  const std::string& t = text();
  for (auto _ : state) {
    trim_heap(state);
    pugixml_parse(state, t);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * t.size()));
}

// Ours against pugixml on the same bytes in one loop, alternating, so that
// both see the same machine: the counter is pugixml's time over ours (1 is
// as fast). Cold gives the freed heap back before each reading.
void BM_ParseVsPugixml(benchmark::State& state) {
  const std::string& t = text();
  const bool cold = state.range(0) != 0;
  using Clock = std::chrono::steady_clock;
  Clock::duration ours{}, theirs{};
  for (auto _ : state) {
    if (cold) trim_heap(state);
    auto a = Clock::now();
    {
      auto doc = docxml::parse(t);
      if (!doc) state.SkipWithError("parse failed");
      benchmark::DoNotOptimize(doc);
    }
    auto b = Clock::now();
    if (cold) trim_heap(state);
    auto c = Clock::now();
    pugixml_parse(state, t);
    auto d = Clock::now();
    ours += b - a;
    theirs += d - c;
  }
  state.counters["pugixml_over_ours"] =
      std::chrono::duration<double>(theirs).count() / std::chrono::duration<double>(ours).count();
}

// The heap the model of the document holds once read, against the file's
// bytes (the reader's own scratch storage is released before the count),
// and how many allocations one reading makes for each block and each run:
// each costs its share of the reading and of dropping the model again.
void BM_ModelHeap(benchmark::State& state) {
  const std::string& t = text();
  std::int64_t held = 0, calls = 0;
  std::size_t blocks = 0, runs = 0;
  for (auto _ : state) {
    (void)docxml::parse(t);  // the reader's kept buffers exist before counting
    std::int64_t before = docxml_counting::live.load(), calls_before = docxml_counting::calls.load();
    docxml_counting::on = true;
    auto doc = docxml::parse(t);
    docxml_counting::on = false;
    held = docxml_counting::live.load() - before;
    calls = docxml_counting::calls.load() - calls_before;
    blocks = 0;
    runs = doc->title.runs.size();
    doc->for_each_block([&](const model::Block& b) {
      ++blocks;
      runs += b.text.runs.size();
    });
    benchmark::DoNotOptimize(doc);
  }
  state.counters["file_bytes"] = static_cast<double>(t.size());
  state.counters["heap_bytes"] = static_cast<double>(held);
  state.counters["heap_per_file_byte"] = static_cast<double>(held) / static_cast<double>(t.size());
  state.counters["blocks"] = static_cast<double>(blocks);
  state.counters["runs"] = static_cast<double>(runs);
  state.counters["allocations"] = static_cast<double>(calls);
  state.counters["allocations_per_block"] = static_cast<double>(calls) / static_cast<double>(blocks);
}

}  // namespace

void add() {
  BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ParseKeep)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ParseDom)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_PugixmlParse)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ParseCold)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_PugixmlParseCold)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ParseVsPugixml)->ArgName("cold")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ModelHeap)->Unit(benchmark::kMillisecond)->Iterations(3);
}

}  // namespace docxml_bench

VELTO_BENCH_GROUP(docxml, docxml_bench::add, nullptr)
