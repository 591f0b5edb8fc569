// Documents dense with every common block kind (headings, marked text, formulas, lists, code,
// tables, quotes, pictures, callouts), and a library holding the picture they show.
#pragma once

#include <QColor>
#include <QImage>
#include <filesystem>
#include <string>

#include "model/model.h"
#include "support/library.h"

namespace bench {

using model::Block;
using model::BlockKind;
using model::RichText;

// The library, with the one picture that image blocks name ("images/photo.png").
struct PictureLibrary : Library {
  // The base constructor has already made the temporary folder, so root is valid here. The picture
  // lies inside it and goes when the base destructor removes the folder.
  PictureLibrary() {
    // Must come before the save, since QImage does not create missing folders.
    std::filesystem::create_directories(root / "images");
    QImage img(640, 480, QImage::Format_RGB32);
    img.fill(QColor(90, 140, 200));
    img.save(QString::fromStdString((root / "images" / "photo.png").string()), "PNG");
  }
};

// Builds three runs: plain text, one placeholder character whose marks carry the formula, and
// plain text again.
inline RichText with_formula(const std::string& before, const std::string& latex, const std::string& after) {
  RichText t;
  t.push(before, {});
  model::Marks m;
  // The object holds the formula twice, as bare LaTeX and wrapped in its equation tag, so both
  // must come from the same string.
  m.set_object(model::Inline{model::InlineKind::Math{latex}, "<equation>" + latex + "</equation>"});
  t.push("\xEF\xBF\xBC", m);
  t.push(after, {});
  return t;
}

// Makes four rows of three cells, each with one paragraph that names the table and the cell. In
// table 7, row 2, column 1 reads "cell 7.7", from 2 * 3 + 1.
inline Block table(size_t n) {
  model::Table t;
  // One width per column; the count must match the inner loop below.
  t.widths.assign(3, 120.f);
  t.header_rows = 1;
  for (size_t r = 0; r < 4; ++r) {
    std::vector<model::TableCell> row;
    for (size_t c = 0; c < 3; ++c) {
      model::TableCell cell;
      cell.blocks.push_back(Block::paragraph("cell " + std::to_string(n) + "." + std::to_string(r * 3 + c)));
      row.push_back(std::move(cell));
    }
    t.rows.push_back(std::move(row));
  }
  return Block(BlockKind(std::move(t)));
}

// `count` top-level blocks of every common kind, the kinds in turn from `first`; `seed` makes
// the texts of each document its own.
inline model::Document dense_document(size_t seed, size_t count, size_t first = 0) {
  model::Document d;
  d.title = RichText::plain("Report " + std::to_string(seed));
  const std::string tag = " #" + std::to_string(seed);
  // The loop ends on the number of top-level blocks. Each case adds exactly one, so i equals that
  // number at the start of a pass, and a count of zero gives a document with a title only.
  for (size_t i = 0; d.blocks.size() < count; ++i) {
    const std::string n = std::to_string(i) + tag;
    // With first = 7 the document opens with a table, followed by a quote and a picture.
    switch ((i + first) % 12) {
      case 0: d.blocks.emplace_back(BlockKind::Heading{uint8_t(1 + i % 3), false}, RichText::plain("Section " + n)); break;
      case 1: {
        RichText t;
        model::Marks bold;
        bold.bold = true;
        model::Marks link;
        link.set_link("https://example.org/" + n);
        t.push("Paragraph " + n + " opens with ", {});
        t.push("bold words", bold);
        t.push(", then a link ", link);
        t.push(" and ends with enough plain words to wrap on the miniature page.", {});
        d.blocks.emplace_back(BlockKind(), std::move(t));
        break;
      }
      case 2: d.blocks.emplace_back(BlockKind(), with_formula("Energy " + n + " is ", "E = mc^{2}", " for all.")); break;
      case 3: {
        Block item(BlockKind::Bulleted{}, RichText::plain("Point " + n));
        // A child of the item, so it does not count towards `count`.
        item.children.emplace_back(BlockKind::Bulleted{}, RichText::plain("Detail " + n));
        d.blocks.push_back(std::move(item));
        break;
      }
      case 4: d.blocks.emplace_back(BlockKind::Numbered{}, RichText::plain("Step " + n)); break;
      // When first is 0, boxes come at i = 5, 17, 29, and every second one is ticked: 5 and 29,
      // but not 17.
      case 5: d.blocks.emplace_back(BlockKind::Checkbox{i % 24 == 5}, RichText::plain("Task " + n)); break;
      case 6: {
        BlockKind::Code code;
        code.lang = "Python";
        d.blocks.emplace_back(BlockKind(code), RichText::plain("def f" + std::to_string(i) + "(x):\n    return x * 2  # " + n));
        break;
      }
      case 7: d.blocks.push_back(table(i)); break;
      case 8: d.blocks.emplace_back(BlockKind::Quote{}, RichText::plain("Quoted " + n)); break;
      case 9: {
        BlockKind::Image img;
        img.src_key = "src";
        // Must stay the path that PictureLibrary writes, relative to the library's root.
        img.src = "images/photo.png";
        d.blocks.emplace_back(BlockKind(img));
        break;
      }
      case 10: {
        BlockKind::Callout callout;
        callout.emoji = "💡";
        Block b{BlockKind(callout)};
        // The callout's text is a child paragraph; the block itself carries only the emoji.
        b.children.push_back(Block::paragraph("Note " + n));
        d.blocks.push_back(std::move(b));
        break;
      }
      default: d.blocks.emplace_back(BlockKind::Divider{}); break;
    }
  }
  return d;
}

}  // namespace bench
