// print-example <out.pdf>: a document with text, a table, code, a picture and a formula,
// saved as a PDF through the program's printing engine (the same page and engine as the
// document menu's "PDF").
#include <QApplication>
#include <QImage>

#include <cstdio>
#include <filesystem>

#include "export/print_commands.h"
#include "shell/printing_web.h"
#include "../../tests/support/formula.h"

namespace {

// Builds a block of the given kind holding unmarked text. The kind is taken by value and moved on
// into the block.
model::Block text(model::BlockKind kind, const char* s) { return model::Block(std::move(kind), model::RichText::plain(s)); }

using test_docs::formula;

// Builds the document afresh on each call. The table and the code kind are moved into the block
// list, so they have to be complete before that list is written.
model::Document sample() {
  model::Document d;
  d.title = model::RichText::plain("季度回顾 Quarterly review");
  d.icon = "📊";
  model::Table t;
  t.widths = {180, 120, 120};
  t.header_rows = 1;
  const char* cells[3][3] = {{"项目", "Q2", "Q3"}, {"Revenue", "1.2M", "1.5M"}, {"Users", "8,400", "11,020"}};
  // The rows must exist before the loop, which adds cells to t.rows[r] by index. The 3 by 3 cell
  // array matches the three widths, and its first row is the header.
  t.rows.resize(3);
  for (size_t r = 0; r < 3; ++r)
    for (size_t c = 0; c < 3; ++c) {
      // A new cell for each position, because the one before was moved into its row. A cell holds
      // blocks, so its text is wrapped in a paragraph.
      model::TableCell cell;
      cell.blocks.push_back(model::Block::paragraph(cells[r][c]));
      t.rows[r].push_back(std::move(cell));
    }
  model::BlockKind::Code code;
  code.lang = "Python";
  model::BlockKind::Heading h2{2};
  d.blocks = {text(model::BlockKind::Paragraph{}, "这一季度的数字比上一季度更好。The figures beat the last quarter."),
              text(h2, "Figures"),
              model::Block(model::BlockKind(std::move(t))),
              text(model::BlockKind::Bulleted{}, "Growth came from the new sign-up page"),
              text(model::BlockKind::Checkbox{true}, "Publish the report"),
              model::Block(std::move(code), model::RichText::plain("def growth(a, b):\n    # ratio of two quarters\n    return (b - a) / a\n")),
              formula("\\begin{equation}g = \\frac{R_{Q3} - R_{Q2}}{R_{Q2}} = \\sum_{k=1}^{n} \\frac{\\Delta_k}{R_{Q2}}\\end{equation}")};
  return d;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: print-example <out.pdf>\n");
    return 2;
  }
  // Runs before the QApplication is constructed; keep this order.
  printing_web::prepare();
  QApplication app(argc, argv);
  const std::filesystem::path out = argv[1];
  // Starts as failure, so if the event loop ends without a result the exit status is still 1.
  int status = 1;
  printing::Request request;
  request.html = transfer::printable_page(sample(), {});
  request.title = "print-example";
  request.pdf = out;
  // The callback writes status by reference, which works because status lives in main until exec
  // has returned.
  printing_web::run(std::move(request), [&](printing::Outcome o) {
    // Success needs both flags. If the job did not run, its message is printed; if it ran but was
    // not done, only the exit status tells.
    status = o.ran && o.done ? 0 : 1;
    if (!o.ran) std::fprintf(stderr, "%s\n", o.message.c_str());
    QApplication::quit();
  }, printing_web::Options{});
  QApplication::exec();
  return status;
}
