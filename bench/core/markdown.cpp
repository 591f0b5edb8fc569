// Reading and writing a few MB of Markdown, and the same bytes parsed by
// cmark (building its tree) and md4c (callbacks only) for comparison.
// Corpus: the CommonMark examples (when scripts/setup.sh fetched them) and
// the suite's own document, repeated, plus long notes-like documents. Real
// README files are read one by one as well: this repository's and those the
// system's packages install under /usr/share/doc; warm, one after another,
// and cold, with the freed heap given back to the system before each round
// so that the reads touch fresh pages as a program's first reads do.

#include <benchmark/benchmark.h>
#include <cmark.h>
#include <malloc.h>
#include <md4c.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "markdown/writer.h"
#include "support/group.h"

namespace markdown_bench {

namespace {

std::string suite_text() {
  for (const char* p : {"core/tests/data/markdown/commonmark-spec/spec.txt",
                        "../core/tests/data/markdown/commonmark-spec/spec.txt"}) {
    std::ifstream in(p, std::ios::binary);
    if (!in) continue;
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
  }
  return "";
}

// The examples of the suite, tabs restored.
std::string examples(const std::string& suite) {
  const std::string fence(32, '`');
  std::istringstream in(suite);
  std::string line, out;
  int state = 0;
  while (std::getline(in, line)) {
    if (state == 0 && line == fence + " example") {
      state = 1;
    } else if (state == 1 && line == ".") {
      out += "\n";
      state = 2;
    } else if (state == 1) {
      std::string::size_type k;
      while ((k = line.find("\xE2\x86\x92")) != std::string::npos) line.replace(k, 3, "\t");
      out += line + "\n";
    } else if (state == 2 && line == fence) {
      state = 0;
    }
  }
  return out;
}

// A long document of the kind people keep: headings, paragraphs with marks
// and links, nested lists, to-dos, quotes, code and tables, some Chinese.
std::string long_document(std::size_t size) {
  std::string d;
  for (std::size_t n = 0; d.size() < size; ++n) {
    std::string k = std::to_string(n);
    d += "## Section " + k + "\n\n";
    d += "Lorem ipsum dolor sit amet, **consectetur** adipiscing elit, sed do *eiusmod tempor* incididunt "
         "ut labore et dolore magna aliqua. See [the page](https://example.com/p/" + k +
         ") or https://example.org/x/" + k + " for `details`, and ~~old~~ notes.\n\n";
    d += "\xE8\xBF\x99\xE6\x98\xAF\xE4\xB8\x80\xE6\xAE\xB5\xE4\xB8\xAD\xE6\x96\x87\xEF\xBC\x8C"
         "\xE5\x8C\x85\xE5\x90\xAB**\xE5\x8A\xA0\xE7\xB2\x97**\xE5\x92\x8C\xE5\x85\xAC\xE5\xBC\x8F $E=mc^2$ "
         "\xE4\xBB\xA5\xE5\x8F\x8A\xE9\x93\xBE\xE6\x8E\xA5\xE3\x80\x82\n\n";
    d += "- first point\n- second point with *emphasis*\n  - nested detail\n  - another one\n- third\n\n";
    d += "1. step one\n2. step two\n3. step three\n\n- [ ] open task " + k + "\n- [x] done task\n\n";
    d += "> A quoted remark that spans\n> two lines.\n\n";
    d += "```python\ndef f(x):\n    return x * " + k + "\n```\n\n";
    d += "| name | value |\n| --- | ---: |\n| a | 1 |\n| b | 2 |\n\n---\n\n";
  }
  return d;
}

const std::string& corpus() {
  static const std::string c = [] {
    std::string suite = suite_text();
    std::string ex = examples(suite);
    std::string all;
    while (all.size() < 2'000'000 && !ex.empty()) all += ex + suite;
    all += long_document(2'000'000);
    return all;
  }();
  return c;
}

std::string read_file(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Every README found, in a fixed order.
const std::vector<std::string>& readmes() {
  static const std::vector<std::string> files = [] {
    namespace fs = std::filesystem;
    std::vector<fs::path> paths;
    for (const char* p : {"README.md", "../README.md"})
      if (fs::is_regular_file(p)) {
        paths.emplace_back(p);
        break;
      }
    std::error_code ec;
    for (fs::recursive_directory_iterator it("/usr/share/doc", ec), end; !ec && it != end; it.increment(ec)) {
      std::string name = it->path().filename().string();
      if (it->is_regular_file(ec) && name.size() > 3 && name.starts_with("README") && name.ends_with(".md"))
        paths.push_back(it->path());
    }
    std::sort(paths.begin(), paths.end());
    std::vector<std::string> out;
    for (const auto& p : paths) out.push_back(read_file(p));
    return out;
  }();
  return files;
}

void readme_counters(benchmark::State& state) {
  std::size_t bytes = 0;
  for (const std::string& f : readmes()) bytes += f.size();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
  state.counters["files"] = static_cast<double>(readmes().size());
}

// One reading of every README, by our reader and by cmark.
void read_readmes() {
  for (const std::string& f : readmes()) {
    model::Document doc = markdown::parse_file(f, "README");
    benchmark::DoNotOptimize(doc.blocks.data());
  }
}
void cmark_readmes() {
  for (const std::string& f : readmes()) {
    cmark_node* doc = cmark_parse_document(f.data(), f.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
}

// Gives the heap back to the system outside the timed part.
void trim_heap(benchmark::State& state) {
  state.PauseTiming();
  malloc_trim(0);
  state.ResumeTiming();
}

void BM_ReadReadmes(benchmark::State& state) {
  for (auto _ : state) read_readmes();
  readme_counters(state);
}

void BM_CmarkReadmes(benchmark::State& state) {
  for (auto _ : state) cmark_readmes();
  readme_counters(state);
}

paste::MdOptions file_options() {
  paste::MdOptions o;
  o.file_mode = true;
  o.image_captions = true;
  return o;
}

void BM_ReadIntoModel(benchmark::State& state) {
  const std::string& c = corpus();
  for (auto _ : state) {
    auto blocks = paste::markdown_to_blocks(c, file_options());
    benchmark::DoNotOptimize(blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

void BM_WriteFromModel(benchmark::State& state) {
  const std::string& c = corpus();
  model::Document doc = markdown::parse_file(c, "t");
  std::size_t out = 0;
  for (auto _ : state) {
    std::string md = markdown::write_file(doc, "");
    out = md.size();
    benchmark::DoNotOptimize(md.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * out));
}

// A save of an unchanged file: source matching and the read-back check.
void BM_SaveKeepingSource(benchmark::State& state) {
  std::string c = long_document(1'000'000);
  model::Document doc = markdown::parse_file(c, "t");
  markdown::Setup s;
  s.previous = c;
  for (auto _ : state) {
    auto e = markdown::write_file_with(doc, "", s);
    benchmark::DoNotOptimize(e.text.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

// The examples of the suite alone, repeated to a few hundred kB: many short
// documents' worth of every construct, read as one file.
const std::string& examples_corpus() {
  static const std::string c = [] {
    std::string ex = examples(suite_text());
    std::string all;
    while (all.size() < 500'000 && !ex.empty()) all += ex;
    return all;
  }();
  return c;
}

void BM_ReadExamples(benchmark::State& state) {
  const std::string& c = examples_corpus();
  for (auto _ : state) {
    model::Document doc = markdown::parse_file(c, "examples");
    benchmark::DoNotOptimize(doc.blocks.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

void BM_CmarkExamples(benchmark::State& state) {
  const std::string& c = examples_corpus();
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(c.data(), c.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

void BM_CmarkTree(benchmark::State& state) {
  const std::string& c = corpus();
  for (auto _ : state) {
    cmark_node* doc = cmark_parse_document(c.data(), c.size(), CMARK_OPT_DEFAULT);
    benchmark::DoNotOptimize(doc);
    cmark_node_free(doc);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

int noop_block(MD_BLOCKTYPE, void*, void*) { return 0; }
int noop_span(MD_SPANTYPE, void*, void*) { return 0; }
int noop_text(MD_TEXTTYPE, const MD_CHAR*, MD_SIZE, void*) { return 0; }

void BM_Md4cCallbacks(benchmark::State& state) {
  const std::string& c = corpus();
  MD_PARSER p{};
  p.flags = MD_DIALECT_GITHUB;
  p.enter_block = noop_block;
  p.leave_block = noop_block;
  p.enter_span = noop_span;
  p.leave_span = noop_span;
  p.text = noop_text;
  for (auto _ : state) benchmark::DoNotOptimize(md_parse(c.data(), static_cast<MD_SIZE>(c.size()), &p, nullptr));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * c.size()));
}

// Last: giving the heap back leaves the allocator in a state that would
// slow the benchmarks after it.
void BM_ReadReadmesCold(benchmark::State& state) {
  for (auto _ : state) {
    trim_heap(state);
    read_readmes();
  }
  readme_counters(state);
}

void BM_CmarkReadmesCold(benchmark::State& state) {
  for (auto _ : state) {
    trim_heap(state);
    cmark_readmes();
  }
  readme_counters(state);
}

}  // namespace

void add() {
  BENCHMARK(BM_ReadReadmes)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_CmarkReadmes)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ReadIntoModel)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_WriteFromModel)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_SaveKeepingSource)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ReadExamples)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_CmarkExamples)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_CmarkTree)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_Md4cCallbacks)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_ReadReadmesCold)->Unit(benchmark::kMillisecond);
  BENCHMARK(BM_CmarkReadmesCold)->Unit(benchmark::kMillisecond);
}

}  // namespace markdown_bench

VELTO_BENCH_GROUP(markdown, markdown_bench::add, nullptr)
