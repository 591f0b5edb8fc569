// Writes a library for start-up and memory measurements (scripts/start-memory.sh): short
// documents at the top level and, when asked, one document of every common block kind, the
// most recently changed one, so that the program opens it at start.
//   make_library <folder> <documents> [<blocks of the large document>]
#include <QColor>
#include <QImage>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "docxml/docxml.h"
#include "store/records.h"
#include "support/dense_document.h"

namespace fs = std::filesystem;

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: make_library <folder> <documents> [<blocks of the large document>]\n");
    return 2;
  }
  const fs::path root = argv[1];
  const int count = std::atoi(argv[2]);
  const int blocks = argc > 3 ? std::atoi(argv[3]) : 0;
  fs::create_directories(root / "docs");
  store::Index index;
  constexpr uint64_t kStart = 1767225600;  // 2026-01-01
  for (int i = 0; i < count; ++i) {
    char id[40];
    std::snprintf(id, sizeof id, "00000000-0000-4000-8000-%012d", i);
    std::ofstream(root / "docs" / (std::string(id) + ".xml"))
        << "<title>Document " << i << "</title>\n<p>Some text of document " << i << ".</p>\n";
    store::Meta m = store::Meta::fresh(kStart + uint64_t(i));
    m.root_order = uint64_t(i + 1);
    index[id] = m;
  }
  if (blocks > 0) {
    const std::string id = "00000000-0000-4000-9000-000000000000";
    std::ofstream(root / "docs" / (id + ".xml")) << docxml::serialize(bench::dense_document(1, size_t(blocks)));
    store::Meta m = store::Meta::fresh(kStart + uint64_t(count) + 1);
    m.root_order = uint64_t(count + 1);
    index[id] = m;
    fs::create_directories(root / "images");
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    img.save(QString::fromStdString((root / "images" / "photo.png").string()), "PNG");
  }
  std::ofstream(root / "index.json") << store::to_json(index);
  std::ofstream(root / "format.json") << store::to_json(store::FormatMarker{});
  return 0;
}
