/*
 * Loads a user data file as text and turns it into a padded data object. Leading comment lines are
 * skipped, the header line sets counts, range and type, and one scanner then runs through the axis
 * lines and the numbers. The type and z_dependent choose the reader for one, two or three
 * dimensions, which checks the counts against the remaining text before it allocates. Because that
 * scanner is shared and stays failed after its first bad conversion, the order of the reads must
 * match the file layout exactly.
 */
#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <new>
#include <string>
#include <string_view>

#include "runtime/arrays.h"
#include "runtime/error.h"
#include "runtime/files.h"
#include "runtime/markers.h"
#include "runtime/numbers.h"
#include "runtime/text.h"
#include "symbols/design_handle.h"
#include "symbols/predefined.h"
#include "symbols/symtab.h"
#include "symbols/userdata_storage.h"

// The user data file reader: the scanner, the header and the numbers of one, two and three
// dimensions.
namespace dibx {
namespace {

using namespace userdata_detail;

constexpr int kCommentChunk = 79;  // characters per line read

// --- reading -----------------------------------------------------------------------------------

// Reads numbers, integers and words from text as the C scanf conversions do, without
// depending on the locale. After a failed conversion every later one fails too (a stream
// stuck at text it cannot convert) and numbers read as 0.
class Scanner {
 public:
  Scanner(const char* first, const char* last) : p_(first), end_(last) {}

  bool number(double& out) {
    if (!skip_space()) return false;
    const char* next = scan_number(p_, end_, out);
    // scan_number returning its starting point means that nothing was converted.
    if (next == p_) return stop();
    p_ = next;
    return true;
  }

  bool integer(int& out) {
    if (!skip_space()) return false;
    const char* q = p_;
    bool negative = false;
    // Reading *q needs no bounds check, because skip_space succeeds only with a character left.
    if (*q == '+' || *q == '-') negative = *q++ == '-';
    long long v = 0;
    const char* digits = q;
    // The cap at 2^40 keeps v * 10 from overflowing on long digit strings, yet lies far beyond
    // int, so the clamp below still saturates: 99999999999 becomes 2147483647.
    for (; q < end_ && *q >= '0' && *q <= '9'; ++q) v = std::min(v * 10 + (*q - '0'), 1LL << 40);
    if (q == digits) return stop();
    p_ = q;
    v = negative ? -v : v;
    out = static_cast<int>(std::clamp<long long>(v, -2147483647 - 1, 2147483647));
    return true;
  }

  // The view points into the scanned text and is valid only as long as that buffer is unchanged.
  // An empty view means failure or end of text.
  std::string_view word() {
    if (!skip_space()) return {};
    const char* start = p_;
    while (p_ < end_ && !is_c_space(*p_)) ++p_;
    return {start, static_cast<std::size_t>(p_ - start)};
  }

  const char* position() const { return p_; }
  std::size_t remaining() const { return static_cast<std::size_t>(end_ - p_); }

 private:
  bool skip_space() {
    if (failed_) return false;
    while (p_ < end_ && is_c_space(*p_)) ++p_;
    // Running out of text counts as a failure too, so later reads fail at once.
    return p_ < end_ || stop();
  }
  bool stop() {
    failed_ = true;
    return false;
  }
  const char* p_;
  const char* end_;
  bool failed_ = false;
};

// The next line as read 80 characters at a time: at most 79 characters, through the line end.
std::string_view next_chunk(const char*& p, const char* end) {
  // The line end counts towards the 79 characters. A line of 100 characters therefore arrives as
  // chunks of 79 and 21, and the second is treated as a line of its own. Only the end of the text
  // gives an empty view.
  const char* start = p;
  while (p < end && p - start < kCommentChunk) {
    if (*p++ == '\n') break;
  }
  return {start, static_cast<std::size_t>(p - start)};
}

// Returns 0 for anything but an output-format code in the supported range; the prefix test keeps
// other predefined constants out.
int keyword_type(std::string_view keyword) {
  double v = 0.0;
  if (!keyword.starts_with("OUTPUT_") || !predef_find(keyword, v)) return 0;
  const int type = static_cast<int>(v);
  return type >= OUTPUT_AMPLITUDE && type <= OUTPUT_AMP_PHASE_3D ? type : 0;
}

// The layout repeats every five codes: types 4 and 9 both give remainder 3, hence two numbers. It
// must agree with the cases in read_point, or the size check would count wrongly.
int numbers_per_point(int type) { return (type - 1) % 5 >= 3 ? 2 : 1; }

UserCell read_point(Scanner& s, int type) {
  double a = 0.0, b = 0.0;
  s.number(a);
  switch ((type - 1) % 5) {
    case 2:
      return {0.0, a};
    case 3:
      s.number(b);
      return {a, b};
    // Amplitude and phase in degrees become real and imaginary parts: 2 and 90 give about (0, 2).
    case 4:
      s.number(b);
      return {a * std::cos(b * kDegree), a * std::sin(b * kDegree)};
    default:
      return {a, 0.0};
  }
}

// True when `numbers` white-space separated numbers can fit in what is left of the file.
bool file_can_hold(const Scanner& s, double numbers) {
  // Numbers need at least one character each and one separator between them, so "1 2 3" with 5
  // characters holds at most (5 + 1) / 2 = 3. This stops a huge count in the header from causing a
  // huge allocation. The count is a double so that products of counts cannot overflow int.
  return numbers <= (static_cast<double>(s.remaining()) + 1) / 2;
}

void parse_header(UserData* ud, std::string_view line) {
  // A separate scanner limited to this line keeps a short header from taking its missing fields
  // from the data below.
  Scanner s(line.data(), line.data() + line.size());
  int n = 0;
  double lo = 0.0, hi = 0.0;
  std::string_view field4, keyword;
  if (s.integer(n) && s.number(lo) && s.number(hi) && !(field4 = s.word()).empty() &&
      !(keyword = s.word()).empty()) {
    // Stops at the first field that is absent, leaving the later ones at their reset value.
    for (double& extra : ud->extra) {
      if (!s.number(extra)) break;
    }
  }
  ud->nx = n;
  ud->x.min = lo;
  ud->x.max = hi;
  if (field4 == "Z_DEPENDENT") {
    ud->z_dependent = 1;
    ud->z_position = 0.0;
  } else {
    double z = 0.0;
    Scanner(field4.data(), field4.data() + field4.size()).number(z);
    ud->z_position = z;
  }
  ud->type = keyword_type(keyword);
  // A missing keyword ends up here as well. The type stays 0, which makes read_text refuse the
  // data.
  if (ud->type == 0) {
    set_status(kUserDataBadFormat);
    raise_error("invalid input file format.");
  }
}

// The line "n min max" of the y or z axis (the counts are checked by the readers).
void read_axis_line(Scanner& s, int& n, UserAxis& a) {
  s.integer(n);
  s.number(a.min);
  s.number(a.max);
}

int read_1d(UserData* ud, Scanner& s) {
  const bool listed = ud->nonuniform != 0;
  // A listed point has its x in front of its value, so 10 points of two numbers each need 30
  // numbers, or at least 59 characters.
  const int per = numbers_per_point(ud->type) + (listed ? 1 : 0);
  if (!valid_count(ud->nx) || !file_can_hold(s, double(ud->nx) * per)) return bad_format();
  if (!allocate(ud, 1, listed)) return 0;
  for (int i = 1; i <= ud->nx; ++i) {
    if (listed) s.number(ud->xs[i]);
    ud->values[i] = read_point(s, ud->type);
  }
  if (listed) {
    listed_axis(ud->x, ud->nx, ud->xs, ud->dxs);
  } else {
    uniform_axis(ud->x, ud->nx);
  }
  return 1;
}

int read_2d(UserData* ud, Scanner& s) {
  const bool listed = ud->nonuniform != 0;
  const double per = numbers_per_point(ud->type);
  // The listed layout is a dummy, the ny y positions, then per row an x and its points. With nx 2,
  // ny 3 and one number per point that makes 1 + 3 + 2 * (1 + 3) = 12.
  const double numbers =
      listed ? 1.0 + ud->ny + ud->nx * (1.0 + ud->ny * per) : double(ud->nx) * ud->ny * per;
  if (!valid_count(ud->nx) || !valid_count(ud->ny) || !file_can_hold(s, numbers))
    return bad_format();
  if (!allocate(ud, 2, listed)) return 0;
  if (listed) {
    double dummy = 0.0;
    s.number(dummy);
    if (dummy != 0.0) raise_error("Input file should have a dummy first Y valuea as 0.0");
    for (int j = 1; j <= ud->ny; ++j) s.number(ud->ys[j]);
  }
  for (int i = 1; i <= ud->nx; ++i) {
    if (listed) s.number(ud->xs[i]);
    UserCell* row = ud->grid[i];
    for (int j = 1; j <= ud->ny; ++j) row[j] = read_point(s, ud->type);
  }
  if (listed) {
    listed_axis(ud->x, ud->nx, ud->xs, ud->dxs);
    listed_axis(ud->y, ud->ny, ud->ys, ud->dys);
  } else {
    uniform_axis(ud->x, ud->nx);
    uniform_axis(ud->y, ud->ny);
  }
  return 1;
}

int read_3d(UserData* ud, Scanner& s) {
  const double numbers = double(ud->nx) * ud->ny * ud->nz * numbers_per_point(ud->type);
  if (!valid_count(ud->nx) || !valid_count(ud->ny) || !valid_count(ud->nz) ||
      !file_can_hold(s, numbers))
    return bad_format();
  if (!allocate(ud, 3, false)) return 0;
  // The file holds one z layer after another, with y running fastest, while the cube is indexed x,
  // y, z; the loop order must stay as it is.
  for (int k = 1; k <= ud->nz; ++k) {
    for (int i = 1; i <= ud->nx; ++i) {
      for (int j = 1; j <= ud->ny; ++j) ud->cube[i][j][k] = read_point(s, ud->type);
    }
  }
  uniform_axis(ud->x, ud->nx);
  uniform_axis(ud->y, ud->ny);
  uniform_axis(ud->z, ud->nz);
  return 1;
}

int read_text(UserData* ud, const std::string& text) {
  const char* p = text.data();
  const char* end = p + text.size();
  std::string_view line = next_chunk(p, end);
  // The empty test guards line[0] at the end of the text. Only the very first line can mark listed
  // coordinates.
  for (bool first = true; !line.empty() && line[0] == '/'; first = false) {
    if (first && line.starts_with("/r") && line.find("a,b") == std::string_view::npos)
      ud->nonuniform = 1;
    line = next_chunk(p, end);
  }
  parse_header(ud, line);
  Scanner s(p, end);
  // The axis lines come before the numbers and must be consumed here, so that the readers start at
  // the first data number.
  if (ud->type >= OUTPUT_AMPLITUDE_3D) {
    read_axis_line(s, ud->ny, ud->y);
    if (ud->z_dependent) read_axis_line(s, ud->nz, ud->z);
  }
  int ok = 0;
  if (ud->type < OUTPUT_AMPLITUDE_3D) {
    ok = ud->type >= OUTPUT_AMPLITUDE ? read_1d(ud, s) : bad_format();
  } else {
    ok = ud->z_dependent ? read_3d(ud, s) : read_2d(ud, s);
  }
  if (!ok) return 0;
  pad(ud);
  set_status(kUserDataOk);
  return 1;
}

}  // namespace

int userdata_read(UserData* ud, const char* name) {
  reset_keeping_boundary(ud);
  std::string& text = read_buffer();
  InputStatus input;
  // Running out of memory while loading the text is turned into the usual error result instead of
  // leaving as an exception.
  try {
    input = data_read(name, kUserDataFileCap, text);
  } catch (const std::bad_alloc&) {
    return out_of_memory();
  }
  if (!input.ok()) {
    // Set before raise_error, so the status is already right when the error is reported.
    set_status(kUserDataCannotOpen);
    if (input.kind == InputStatus::kCannotOpen)
      raise_error("can't open user data file %s.", name ? name : "");
    else
      raise_error("can't read user data file %s: %s.", name, input.reason().c_str());
    return 0;
  }
  return read_text(ud, text);
}

}  // namespace dibx
