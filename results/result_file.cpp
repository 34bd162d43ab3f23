#include "results/result_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <memory>
#include <string_view>

#include "runtime/file_io.h"
#include "runtime/huge_pages.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace dibx {
namespace {

// Blanks, stray carriage returns and commas separate the numbers of a row.
bool is_separator(char c) noexcept { return is_blank(c) || c == '\r' || c == ','; }

// A word of a line for a message: control characters escaped, at most 40 characters.
std::string shown(std::string_view word) {
  constexpr std::size_t kShown = 40;
  std::string text = escape_controls(word.substr(0, kShown));
  if (word.size() > kShown) text += "...";
  return text;
}

// Splits the rows of a file into numbers, line by line, straight into the table's columns.
class RowReader {
 public:
  // `size` is the file's size in bytes: what bounds any reservation.
  RowReader(const Descriptor& descriptor, const std::string& path, ResultTable& out,
            std::size_t size)
      : d_(descriptor), path_(path), out_(out), size_(size) {}

  // One line (without its newline). False after an error.
  bool line(std::string_view text, std::string& error) {
    ++line_number_;
    consumed_ += text.size() + 1;
    const char* p = text.data();
    const char* end = p + text.size();
    while (p < end && is_separator(*p)) ++p;
    if (p == end) return true;  // blank
    if (rows_ == 0 && columns_ == 0 && d_.skip_header) {
      double probe;
      if (scan_number(p, end, probe) == p) {
        ++out_.header_lines;
        return true;
      }
    }
    if (rows_ > 0 && rows_ == room_) make_room(2 * room_);
    std::size_t column = 0;
    while (p < end) {
      double value;
      const char* after = scan_number(p, end, value);
      if (after == p || (after < end && !is_separator(*after))) {
        const char* word_end = p;
        while (word_end < end && !is_separator(*word_end)) ++word_end;
        error = where() + "\"" + shown(std::string_view(p, word_end - p)) + "\" is not a number";
        return false;
      }
      if (rows_ == 0) {
        first_row_.push_back(value);
      } else {
        if (column >= columns_) return width_error(column + 1, error);
        slots_[column][rows_] = value;
      }
      ++column;
      p = after;
      while (p < end && is_separator(*p)) ++p;
    }
    if (rows_ == 0) {
      columns_ = column;
      if (!check_roles(error)) return false;
      start_columns(text.size() + 1);
    } else if (column != columns_) {
      return width_error(column, error);
    }
    ++rows_;
    return true;
  }

  bool finish(std::string& error) {
    const long long declared_rows = d_.declared_count("num_rows");
    if (rows_ == 0) {
      // A table without an abscissa (a gaps table) may be empty: a header, no rows and no
      // row count declared give its curves without values.
      if (!d_.has_x() && declared_rows < 0 && out_.header_lines > 0) {
        out_.x_name = d_.has_x() && !d_.xnames.empty() ? d_.xnames.front() : "row";
        for (const std::string& name : d_.wnames) out_.curves.push_back({name, {}});
        return true;
      }
      error = path_ + ": no rows of numbers";
      return false;
    }
    if (declared_rows >= 0 && static_cast<std::size_t>(declared_rows) != rows_) {
      error = path_ + ": " + std::to_string(rows_) +
              " rows, the descriptor declares num_rows=" + std::to_string(declared_rows);
      return false;
    }
    for (std::vector<double>* column : targets_) column->resize(rows_);
    if (!d_.has_x()) {
      out_.x.resize(rows_);
      for (std::size_t r = 0; r < rows_; ++r) out_.x[r] = static_cast<double>(r + 1);
    }
    return true;
  }

 private:
  // After the first row: the columns named, each sized for the rows the file can hold, and
  // the first row put in them. The declared num_rows is used when the file's size can
  // back it (every row takes at least two bytes a column); otherwise, and without one, the
  // rest of the file at the first row's length.
  void start_columns(std::size_t first_line) {
    const std::size_t first_y = d_.has_x() ? 1 : 0;
    const std::size_t curves = columns_ - first_y;
    out_.x_name = d_.has_x() && !d_.xnames.empty() ? d_.xnames.front() : "row";
    out_.curves.resize(curves);
    targets_.clear();
    if (first_y) targets_.push_back(&out_.x);
    for (std::size_t c = 0; c < curves; ++c) {
      out_.curves[c].name = curve_name(c, curves);
      targets_.push_back(&out_.curves[c].values);
    }
    const std::size_t most = size_ / (2 * columns_) + 1;
    const long long declared = d_.declared_count("num_rows");
    std::size_t rows;
    if (declared > 0 && static_cast<unsigned long long>(declared) <= most) {
      rows = static_cast<std::size_t>(declared);
    } else {
      const std::size_t rest = size_ > consumed_ ? size_ - consumed_ : 0;
      rows = std::min(most, 1 + rest / first_line + rest / first_line / 8);
    }
    make_room(rows);
    for (std::size_t c = 0; c < columns_; ++c) slots_[c][0] = first_row_[c];
    std::vector<double>().swap(first_row_);
  }

  // Every column sized to hold `rows` rows (the rows read kept); finish cuts them to the rows
  // read.
  void make_room(std::size_t rows) {
    slots_.clear();
    for (std::vector<double>* column : targets_) {
      column->reserve(rows);
      advise_huge_pages(column->data(), rows * sizeof(double));
      column->resize(rows);
      slots_.push_back(column->data());
    }
    room_ = rows;
  }

  std::string where() const { return path_ + ":" + std::to_string(line_number_) + ": "; }

  bool width_error(std::size_t found, std::string& error) const {
    error = where() + "a row of " + std::to_string(found) + " columns after rows of " +
            std::to_string(columns_);
    return false;
  }

  // The first row decides the width; the roles and num_cols must allow it.
  bool check_roles(std::string& error) const {
    std::size_t fixed = 0;
    bool run = false;
    for (ColumnRole role : d_.cols) {
      if (role == ColumnRole::kYRun) {
        run = true;
      } else {
        ++fixed;
      }
    }
    const bool fits = run ? columns_ >= fixed + 1 : columns_ == fixed;
    if (!fits) {
      error = where() + std::to_string(columns_) + " columns, the roles need " +
              (run ? "at least " + std::to_string(fixed + 1) : std::to_string(fixed));
      return false;
    }
    const long long declared = d_.declared_count("num_cols");
    const std::size_t ordinates = columns_ - (d_.has_x() ? 1 : 0);
    if (declared >= 0 && static_cast<std::size_t>(declared) != ordinates &&
        !(run && per_band() > 1 && per_band() * static_cast<std::size_t>(declared) == ordinates)) {
      error = where() + std::to_string(ordinates) +
              " ordinate columns, the descriptor declares num_cols=" + std::to_string(declared);
      return false;
    }
    return true;
  }

  // The name of curve `c` of `count`: the wname of the same place; one wname for several
  // columns numbers them ("eigs 1", "eigs 2"...); columns beyond the names are "column K".
  std::string curve_name(std::size_t c, std::size_t count) const {
    const std::vector<std::string>& names = d_.wnames;
    if (names.size() == 1 && count > 1) return names.front() + " " + std::to_string(c + 1);
    const long long bands = d_.declared_count("num_cols");
    if (per_band() > 1 && bands > 0 && count != names.size() &&
        count == per_band() * static_cast<std::size_t>(bands))
      return names[c % names.size()] + " " + std::to_string(c / names.size() + 1);
    if (c < names.size()) return names[c];
    return "column " + std::to_string(c + 1 + (d_.has_x() ? 1 : 0));
  }

  // Quantities per band: a file whose run of ordinates has several names and declares
  // num_cols=B holds either B columns or, band by band, every named quantity of each band.
  std::size_t per_band() const noexcept { return d_.wnames.size(); }

  const Descriptor& d_;
  const std::string& path_;
  ResultTable& out_;
  const std::size_t size_;
  std::vector<double> first_row_;              // until the width is known
  std::vector<std::vector<double>*> targets_;  // the column each place of a row goes to
  std::vector<double*> slots_;                 // their data, `room_` rows each
  std::size_t room_ = 0;
  std::size_t consumed_ = 0;  // bytes of the lines seen
  std::size_t columns_ = 0;
  std::size_t rows_ = 0;
  std::size_t line_number_ = 0;
};

}  // namespace

bool read_result(const Descriptor& descriptor, const std::string& path, ResultTable& out,
                 std::string& error, std::size_t cap) {
  out = ResultTable{};
  if (descriptor.is_error()) {
    error = "an error descriptor names no file: " + descriptor.message;
    return false;
  }
  FileDescriptor fd;
  const InputStatus opened = open_input(path.c_str(), cap, fd);
  if (!opened.ok()) {
    error = path + ": " + opened.reason();
    return false;
  }
  struct stat info {};
  const std::size_t size =
      ::fstat(fd.get(), &info) == 0 ? static_cast<std::size_t>(info.st_size) : 0;
  RowReader rows(descriptor, path, out, std::min(size, cap));
  std::string pending;  // the start of a line cut by the end of a chunk
  // Whole for a small file (one more byte sees its end), 1 MiB at a time for a large one.
  const std::size_t chunk_size = std::clamp<std::size_t>(size + 1, 4096, std::size_t{1} << 20);
  const std::unique_ptr<char[]> chunk(new char[chunk_size]);
  std::size_t total = 0;
  for (;;) {
    const ssize_t n = ::read(fd.get(), chunk.get(), chunk_size);
    if (n < 0) {
      if (errno == EINTR) continue;
      error = path + ": " + InputStatus{InputStatus::kReadError, errno}.reason();
      return false;
    }
    if (n == 0) break;
    total += static_cast<std::size_t>(n);
    if (total > cap) {
      error = path + ": " + InputStatus{InputStatus::kTooLarge, 0, cap}.reason();
      return false;
    }
    std::string_view data(chunk.get(), static_cast<std::size_t>(n));
    while (!data.empty()) {
      const std::size_t newline = data.find('\n');
      if (newline == std::string_view::npos) {
        if (pending.size() + data.size() > kResultLineCap) {
          error = path + ": a line longer than " + std::to_string(kResultLineCap >> 20) + " MiB";
          return false;
        }
        pending.append(data);
        break;
      }
      bool ok;
      if (pending.empty()) {
        ok = rows.line(data.substr(0, newline), error);
      } else {
        pending.append(data.substr(0, newline));
        ok = rows.line(pending, error);
        pending.clear();
      }
      if (!ok) return false;
      data.remove_prefix(newline + 1);
    }
  }
  if (!pending.empty() && !rows.line(pending, error)) return false;
  return rows.finish(error);
}

}  // namespace dibx
