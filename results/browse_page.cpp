#include "results/browse_page.h"

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string_view>
#include <system_error>
#include <unordered_map>
#include <utility>

#include "dataindex/describe_entry.h"
#include "export/curve_plot.h"
#include "export/label.h"
#include "host/index_file.h"
#include "results/descriptor.h"
#include "results/result_file.h"
#include "runtime/numbers.h"
#include "runtime/text.h"

namespace dibx {
namespace {

constexpr const char* kStyle = R"(
body { font-family: sans-serif; margin: 2em; color: #222; max-width: 80em; }
h1 { font-size: 1.5em; } h2 { font-size: 1.25em; border-bottom: 1px solid #ccc; }
section.entry { margin: 1.5em 0; padding: 0.5em 1em; border-left: 4px solid #1f4e9c; }
section.entry[data-status="missing"], section.entry[data-status="error"] { border-color: #d1495b; }
p.descriptor { font-family: monospace; font-size: 0.85em; color: #555; overflow-wrap: anywhere; }
p.note { color: #a01010; }
div.readout { font-family: monospace; min-height: 1.3em; }
table.rows { border-collapse: collapse; font-size: 0.85em; margin-top: 0.5em; }
table.rows td, table.rows th { border: 1px solid #ccc; padding: 0.15em 0.5em; text-align: right; }
g.legend-entry[data-hidden="1"] { opacity: 0.35; }
figure.design svg { max-width: 100%; height: auto; }
)";

// Hover read-out and legend toggles; nothing is fetched.
constexpr const char* kScript = R"(
(function () {
  function fmt(v) { return String(Number(v.toPrecision(6))); }
  document.querySelectorAll('section.entry svg.plot').forEach(function (svg) {
    var area = svg.querySelector('rect.plot-area');
    var X = +area.getAttribute('x'), Y = +area.getAttribute('y');
    var W = +area.getAttribute('width'), H = +area.getAttribute('height');
    var d = svg.dataset;
    var xlog = d.xlog === '1', ylog = d.ylog === '1';
    function u(v, log) { return log ? Math.log10(v) : v; }
    var x0 = u(+d.xmin, xlog), x1 = u(+d.xmax, xlog), y0 = u(+d.ymin, ylog), y1 = u(+d.ymax, ylog);
    function back(px, py) {
      var a = x0 + (px - X) / W * (x1 - x0), b = y0 + (Y + H - py) / H * (y1 - y0);
      return [xlog ? Math.pow(10, a) : a, ylog ? Math.pow(10, b) : b];
    }
    var curves = Array.prototype.map.call(svg.querySelectorAll('path.curve'), function (path) {
      var n = (path.getAttribute('d') || '').split(/[ML ]+/).filter(Boolean).map(Number), pts = [];
      var v = (path.getAttribute('data-values') || '').split(' ').filter(Boolean).map(Number);
      for (var i = 0; i + 1 < n.length; i += 2) pts.push([n[i], n[i + 1], v[i], v[i + 1]]);
      return { path: path, pts: pts };
    });
    var readout = svg.closest('section').querySelector('div.readout');
    svg.addEventListener('mousemove', function (e) {
      var m = svg.getScreenCTM().inverse();
      var p = new DOMPoint(e.clientX, e.clientY).matrixTransform(m);
      var best = null, dist = Infinity;
      curves.forEach(function (c) {
        if (c.path.dataset.hidden === '1') return;
        c.pts.forEach(function (q) {
          var dd = (q[0] - p.x) * (q[0] - p.x) + (q[1] - p.y) * (q[1] - p.y);
          if (dd < dist) { dist = dd; best = [c, q]; }
        });
      });
      if (!best) { readout.textContent = ''; return; }
      // The file's values of the nearest vertex (the drawn place only when they are absent).
      var q = best[1], v = q[2] === undefined ? back(q[0], q[1]) : [q[2], q[3]];
      readout.textContent = best[0].path.dataset.name + ': x = ' + fmt(v[0]) + ', y = ' + fmt(v[1]);
    });
    svg.querySelectorAll('g.legend-entry').forEach(function (g) {
      g.addEventListener('click', function () {
        var path = svg.querySelector('path.curve[data-index="' + g.dataset.index + '"]');
        var hide = path.dataset.hidden !== '1';
        if (hide) { path.dataset.hidden = '1'; g.dataset.hidden = '1'; path.style.display = 'none'; }
        else { delete path.dataset.hidden; delete g.dataset.hidden; path.style.display = ''; }
      });
    });
  });
})();
)";

// The labels of a label in HTML: scripts as <sub> and <sup>.
std::string html_label(const std::string& name) {
  std::string out;
  for (const LabelPart& part : label_parts(name)) {
    if (part.shift < 0) out += "<sub>" + xml_escape(part.text) + "</sub>";
    if (part.shift > 0) out += "<sup>" + xml_escape(part.text) + "</sup>";
    if (part.shift == 0) out += xml_escape(part.text);
  }
  return out;
}

// What a reader of the descriptor expects of the file, for the note of a file not read.
std::string expected_layout(const Descriptor& d) {
  std::string text;
  if (d.has_x())
    text += "an abscissa column (" + label_text(d.xnames.empty() ? "x" : d.xnames[0]) + ") and ";
  text += "ordinate columns";
  if (!d.wnames.empty()) {
    text += " (";
    for (std::size_t i = 0; i < d.wnames.size(); ++i)
      text += (i ? ", " : "") + label_text(d.wnames[i]);
    text += ")";
  }
  if (d.skip_header) text += " after a header";
  return text;
}

void table(std::string& out, const ResultTable& t) {
  out += "<table class=\"rows\"><tr><th>" + html_label(t.x_name) + "</th>";
  for (const ResultCurve& c : t.curves) out += "<th>" + html_label(c.name) + "</th>";
  out += "</tr>\n";
  const std::size_t rows = std::min(t.x.size(), kBrowseTableRows);
  for (std::size_t r = 0; r < rows; ++r) {
    out += "<tr><td>" + format_number(t.x[r]) + "</td>";
    for (const ResultCurve& c : t.curves) out += "<td>" + format_number(c.values[r]) + "</td>";
    out += "</tr>\n";
  }
  out += "</table>\n";
  if (t.x.size() > rows) {
    out += "<p>" + std::to_string(rows) + " of " + std::to_string(t.x.size()) + " rows.</p>\n";
  }
}

// Codes of a band run's gaps table and of its eigenvalue files (plain and filtered).
constexpr int kBandGapsCode = 2002;
constexpr int kEigsCode = 2003, kFilteredEigsCode = 2004;

// A gap of a band run, as its gaps table gives it.
struct Gap {
  int polarization;
  double low, high;
};

// The gaps of a gaps table (poln parity low_a low_b gap_mid gap_width gap_ratio).
std::vector<Gap> table_gaps(const ResultTable& t) {
  std::vector<Gap> gaps;
  if (t.curves.size() < 6) return gaps;
  for (std::size_t r = 0; r < t.x.size(); ++r) {
    const double mid = t.curves[4].values[r], width = t.curves[5].values[r];
    gaps.push_back({static_cast<int>(t.curves[0].values[r]), mid - width / 2, mid + width / 2});
  }
  return gaps;
}

// What a descriptor makes of its file: entries that agree on it share one read.
std::string read_key(const Descriptor& d) {
  std::string key = d.fname;
  auto add = [&key](std::string_view word) {
    key += '\0';
    key += word;
  };
  for (ColumnRole role : d.cols) add(std::to_string(static_cast<int>(role)));
  add("x");
  for (const std::string& name : d.xnames) add(name);
  add("w");
  for (const std::string& name : d.wnames) add(name);
  add(d.names_from_format ? "f" : "-");
  add(d.skip_header ? "s" : "-");
  for (const auto& [name, value] : d.info) {
    if (name == "num_cols" || name == "num_rows") add(name + "=" + value);
  }
  return key;
}

// One entry of the page with its descriptor, and how many entries after it read the same.
struct PageEntry {
  const dataindex::Entry* entry = nullptr;
  std::string text;  // the descriptor
  Descriptor d;
  bool parsed = false;
  std::string error;  // the parse error
  std::string key;    // read_key, empty when nothing is read
};

// A file read for the page, kept while entries still to come read it the same way.
struct FileRead {
  std::size_t uses = 0;  // entries still to come
  std::string status;    // "ok", "missing" or "error"
  std::string error;
  ResultTable table;
};

// The result files of the page, each read once; `budget` bytes in all.
class PageReads {
 public:
  explicit PageReads(std::size_t budget) : left_(budget), budget_(budget) {}

  void count(const std::string& key) { ++files_[key].uses; }

  // The read of `e`, read now when it is the first of its key. Valid until the next call.
  const FileRead& read(const PageEntry& e) {
    FileRead& f = files_[e.key];
    if (f.status.empty()) load(e.d, f);
    if (f.uses > 0) --f.uses;
    if (f.uses == 0) {  // the last to read it: the table moves out of the map
      last_ = std::move(f);
      files_.erase(e.key);
      return last_;
    }
    return f;
  }

 private:
  void load(const Descriptor& d, FileRead& f) {
    std::error_code ec;
    if (!std::filesystem::exists(d.fname, ec) && !ec) {
      f.status = "missing";
      return;
    }
    const std::uintmax_t size = std::filesystem::file_size(d.fname, ec);
    if (!ec && size > left_) {
      f.status = "error";
      f.error = d.fname + ": " + std::to_string(size) + " bytes, more than the " +
                std::to_string(left_) + " left of the page's budget of " + std::to_string(budget_) +
                " bytes of result files";
      return;
    }
    f.status =
        read_result(d, d.fname, f.table, f.error, std::min(left_, kResultFileCap)) ? "ok" : "error";
    if (!ec) left_ -= std::min<std::uintmax_t>(size, left_);
  }

  std::unordered_map<std::string, FileRead> files_;
  FileRead last_;
  std::size_t left_, budget_;
};

// One entry of the page. A band run's gaps table (recorded before its band files) leaves its
// gaps in `gaps`, and its band diagrams shade them.
void entry(std::string& out, const PageEntry& p, PageReads& reads, std::vector<Gap>& gaps) {
  const dataindex::Entry& e = *p.entry;
  const Descriptor& d = p.d;
  std::string error = p.error;
  const ResultTable* read = nullptr;
  std::string status = "ok";
  if (!p.parsed || d.is_error()) {
    status = "error";
    if (p.parsed) error = d.message;
  } else {
    const FileRead& f = reads.read(p);
    status = f.status;
    error = f.error;
    read = &f.table;
  }
  out += "<section class=\"entry\" data-code=\"" + std::to_string(e.code) + "\" data-fname=\"" +
         xml_escape(d.fname) + "\" data-status=\"" + status + "\">\n";
  out += "<h3>" + std::to_string(e.code) + " " +
         xml_escape(d.fname.empty() ? "(no file)" : d.fname) + "</h3>\n<p class=\"descriptor\">" +
         xml_escape(p.text) + "</p>\n";
  if (status == "missing") {
    out += "<p class=\"note\">Missing: " + xml_escape(d.fname) + " is not there. Expected " +
           xml_escape(expected_layout(d)) + ".</p>\n";
  } else if (status == "error") {
    out += "<p class=\"note\">Not read: " + xml_escape(error) + "</p>\n";
  } else {
    const ResultTable& t = *read;
    if (e.code == kBandGapsCode) gaps = table_gaps(t);
    CurvePlot plot;
    plot.x_label = t.x_name;
    plot.x = &t.x;
    for (const ResultCurve& c : t.curves) plot.curves.push_back({c.name, &c.values});
    // A band diagram shows the gaps of its own polarization (or all of a mixed run).
    if (e.code == kEigsCode || e.code == kFilteredEigsCode) {
      const long long poln = d.declared_count("poln");
      for (const Gap& g : gaps) {
        if (poln > 1 || g.polarization == poln) plot.shaded.emplace_back(g.low, g.high);
      }
    }
    out += curve_plot_svg(plot);
    out += "<div class=\"readout\"></div>\n";
    table(out, t);
  }
  out += "</section>\n";
}

}  // namespace

std::string browse_page_html(const BrowseInput& input) {
  std::string out =
      "<!DOCTYPE html>\n<html lang=\"en\"><head><meta "
      "charset=\"utf-8\">\n<title>Results</title>\n<style>";
  out += kStyle;
  out += "</style></head>\n<body>\n<h1>Results</h1>\n";
  if (!input.design_svg.empty()) {
    out += "<figure class=\"design\">" + input.design_svg + "<figcaption>" +
           xml_escape(input.design_name) + "</figcaption></figure>\n";
  }
  // Every entry first, so that a file read by several is read once and kept only until the
  // last of them.
  struct Index {
    std::string path;
    dataindex::IndexFile file;
    std::string error;  // empty when read
  };
  std::vector<Index> indexes;
  std::vector<PageEntry> entries;
  PageReads reads(input.budget);
  for (const std::string& prefix : input.prefixes) {
    Index& index = indexes.emplace_back();
    index.path = dataindex::index_path(prefix);
    if (!dataindex::read_index_file(index.path, index.file, index.error)) continue;
    for (const dataindex::Entry& e : index.file.entries) {
      PageEntry& p = entries.emplace_back();
      p.entry = &e;
      p.text = describe_entry(e.code, index.file.prefix, e.has_info ? e.info.c_str() : nullptr);
      p.parsed = parse_descriptor(p.text, p.d, p.error);
      if (p.parsed && !p.d.is_error()) {
        p.key = read_key(p.d);
        reads.count(p.key);
      }
    }
  }
  std::size_t next = 0;
  for (const Index& index : indexes) {
    out += "<h2>" + xml_escape(index.path) + "</h2>\n";
    if (!index.error.empty()) {
      out += "<p class=\"note\">Index not read: " + xml_escape(index.error) + "</p>\n";
      continue;
    }
    if (index.file.entries.empty()) out += "<p>No entries.</p>\n";
    std::vector<Gap> gaps;
    for (std::size_t i = 0; i < index.file.entries.size(); ++i)
      entry(out, entries[next++], reads, gaps);
  }
  out += "<script>";
  out += kScript;
  out += "</script>\n</body></html>\n";
  return out;
}

}  // namespace dibx
