#pragma once
// The grid of a table block: cells that may span rows and columns.
//
// All indices are zero-based. A visible cell has colspan >= 1 and
// rowspan >= 1 and covers the rectangle that starts at its slot; the slots
// under it hold covered markers (colspan 0, rowspan 0, no content).
//
// Invariants after repair() (and every operation here that ends with it):
//   1. at least one row and one column; every row has widths.size() cells;
//   2. every covered marker lies under exactly one visible cell; visible
//      rectangles do not overlap and stay inside the grid;
//   3. header_rows <= number of rows.

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "model/cow.h"
#include "model/rich_text.h"

namespace model {

struct Block;

// Bounds that keep hostile input (a huge width list, absurd spans) from making
// the repair build a grid of absurd size. Repair caps spans at MAX_TABLE_SPAN
// and never pads the grid beyond MAX_TABLE_CELLS slots (or the number of
// cells the table already holds, when that is larger); columns beyond the
// bound are dropped.
inline constexpr uint32_t MAX_TABLE_SPAN = 1000;
inline constexpr size_t MAX_TABLE_CELLS = 100'000;

struct TableCell {
  std::vector<Block> blocks;
  std::optional<ColorName> bg;
  std::optional<std::string> valign;
  uint32_t colspan = 1;  // 0 marks a covered slot
  uint32_t rowspan = 1;  // 0 in a covered slot

  // Out of line: Block is not complete here, and a compiler that instantiates
  // the list's members where they are first named would need it.
  TableCell();
  TableCell(const TableCell&);
  TableCell(TableCell&&) noexcept;
  TableCell& operator=(const TableCell&);
  TableCell& operator=(TableCell&&) noexcept;
  ~TableCell();

  // One empty paragraph with a fresh identity, spans 1 x 1.
  static TableCell empty();
  // The marker of a slot under another cell's span.
  static TableCell covered();
  bool is_covered() const { return colspan == 0; }

  friend bool operator==(const TableCell& a, const TableCell& b);
};

struct CellPos {
  size_t row = 0;
  size_t col = 0;
  friend bool operator==(const CellPos&, const CellPos&) = default;
};

// Rows top..bottom and columns left..right, both ends included.
struct CellRange {
  size_t top = 0;
  size_t left = 0;
  size_t bottom = 0;
  size_t right = 0;

  bool contains(size_t row, size_t col) const {
    return top <= row && row <= bottom && left <= col && col <= right;
  }
  friend bool operator==(const CellRange&, const CellRange&) = default;
};

// A visible cell taken out of the grid with its position and spans.
struct PlacedCell {
  size_t row = 0;
  size_t col = 0;
  uint32_t rowspan = 1;
  uint32_t colspan = 1;
  TableCell cell;
};

using TableRow = std::vector<TableCell>;

// The rows of a table, each held out of line and shared by copies until one
// of them changes (cow.h): the history keeps a copy of the document at every
// step, and a letter typed in a long table must copy one row, not all of them.
// Reading goes through the const accessors; the changing ones copy the row
// first when it is shared, so reading a table for change (a non-const loop
// over every row) costs the whole copy again.
class TableRows {
  template <bool Const>
  class Iter {
    using Owner = std::conditional_t<Const, const TableRows, TableRows>;

   public:
    using iterator_category = std::random_access_iterator_tag;
    using value_type = TableRow;
    using difference_type = std::ptrdiff_t;
    using reference = std::conditional_t<Const, const TableRow&, TableRow&>;
    using pointer = std::conditional_t<Const, const TableRow*, TableRow*>;

    Iter() = default;
    Iter(Owner* owner, size_t i) : owner_(owner), i_(i) {}
    operator Iter<true>() const { return {owner_, i_}; }

    reference operator*() const { return (*owner_)[i_]; }
    pointer operator->() const { return &(*owner_)[i_]; }
    reference operator[](difference_type n) const { return (*owner_)[i_ + n]; }
    Iter& operator++() { ++i_; return *this; }
    Iter operator++(int) { Iter t = *this; ++i_; return t; }
    Iter& operator--() { --i_; return *this; }
    Iter operator--(int) { Iter t = *this; --i_; return t; }
    Iter& operator+=(difference_type n) { i_ += n; return *this; }
    Iter& operator-=(difference_type n) { i_ -= n; return *this; }
    friend Iter operator+(Iter a, difference_type n) { return a += n; }
    friend Iter operator+(difference_type n, Iter a) { return a += n; }
    friend Iter operator-(Iter a, difference_type n) { return a -= n; }
    friend difference_type operator-(const Iter& a, const Iter& b) {
      return difference_type(a.i_) - difference_type(b.i_);
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.i_ == b.i_; }
    friend auto operator<=>(const Iter& a, const Iter& b) { return a.i_ <=> b.i_; }
    size_t index() const { return i_; }

   private:
    Owner* owner_ = nullptr;
    size_t i_ = 0;
  };

 public:
  using value_type = TableRow;
  using iterator = Iter<false>;
  using const_iterator = Iter<true>;

  TableRows() = default;
  TableRows(std::vector<TableRow> rows);
  TableRows(std::initializer_list<TableRow> rows) : TableRows(std::vector<TableRow>(rows)) {}

  size_t size() const { return rows_.size(); }
  bool empty() const { return rows_.empty(); }

  const TableRow& operator[](size_t i) const { return *rows_[i]; }
  TableRow& operator[](size_t i) { return rows_[i].mut(); }
  const TableRow& at(size_t i) const { return *rows_.at(i); }
  TableRow& at(size_t i) { return rows_.at(i).mut(); }
  const TableRow& front() const { return *rows_.front(); }
  TableRow& front() { return rows_.front().mut(); }
  const TableRow& back() const { return *rows_.back(); }
  TableRow& back() { return rows_.back().mut(); }

  const_iterator begin() const { return {this, 0}; }
  const_iterator end() const { return {this, size()}; }
  iterator begin() { return {this, 0}; }
  iterator end() { return {this, size()}; }

  void reserve(size_t n) { rows_.reserve(n); }
  void clear() { rows_.clear(); }
  void push_back(TableRow row) { rows_.emplace_back(std::move(row)); }
  template <class... Args>
  TableRow& emplace_back(Args&&... args) {
    return rows_.emplace_back(TableRow(std::forward<Args>(args)...)).mut();
  }
  iterator erase(const_iterator at) { return erase(at, at + 1); }
  iterator erase(const_iterator first, const_iterator last);
  void assign(size_t n, const TableRow& row) {
    clear();
    resize(n, row);
  }
  void resize(size_t n) { resize(n, TableRow{}); }
  void resize(size_t n, const TableRow& row);
  // Reorders the rows: entry i of `order` is the old index now at i. Shared
  // rows stay shared.
  void permute(const std::vector<size_t>& order);

  // Puts `row` in place of row i without copying the row it replaces.
  void set(size_t i, TableRow row) { rows_[i] = Cow<TableRow>(std::move(row)); }

  // True when row i of both holds the same stored value.
  bool same_row(size_t i, const TableRows& o, size_t j) const { return rows_[i].same(o.rows_[j]); }

  // Rows held in common are equal without looking into them.
  friend bool operator==(const TableRows& a, const TableRows& b);

 private:
  std::vector<Cow<TableRow>> rows_;
};

struct Table {
  std::vector<float> widths;                 // one per column; new ones 100.0
  TableRows rows;                            // the grid, row by row
  size_t header_rows = 0;
  bool header_col = false;

  size_t row_count() const { return rows.size(); }
  size_t col_count() const { return widths.size(); }

  // Restores the invariants in place. Spans are only ever trimmed; an earlier
  // cell (row-major) wins and content under another cell's span is dropped.
  void repair();
  // Positions of all visible cells, row by row, left to right.
  std::vector<CellPos> cells() const;
  std::vector<CellPos> cells_in(const CellRange& range) const;
  // Position of the visible cell covering the slot (inside the grid).
  CellPos origin(size_t row, size_t col) const;
  // Smallest range containing `range` that no visible cell crosses.
  CellRange expand(CellRange range) const;
  // Takes all visible cells out (row-major); the table is left without rows.
  std::vector<PlacedCell> take_cells();
  // Rebuilds the grid from placed cells (later entries win), then repairs.
  void put_cells(size_t row_count, std::vector<PlacedCell> cells);

  void insert_row(size_t at);
  void insert_col(size_t at);
  void delete_rows(size_t start, size_t end);  // end excluded
  void delete_cols(size_t start, size_t end);  // end excluded
  void move_rows(size_t start, size_t end, size_t to);
  void move_cols(size_t start, size_t end, size_t to);
  // Merges the cells of the expanded range into its top-left cell.
  void merge(const CellRange& range);
  // Splits the cell at (row, col), normally a merged cell's origin.
  void unmerge(size_t row, size_t col);

  friend bool operator==(const Table& a, const Table& b);
};

// New order of 0..n-1 after moving [start, end) in front of the first kept
// index >= to; entry i is the old index now at position i.
std::vector<size_t> reordered(size_t n, size_t start, size_t end, size_t to);

}  // namespace model

#include "model/model.h"
