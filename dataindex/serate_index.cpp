/*
 * Records the spectra files of a spontaneous-emission run and turns recorded codes and infos into
 * descriptor lines. The two halves meet in the info text: the builder numbers the power sets and
 * writes the number as index=N, and the descriptor side reads it back to name the file. Two design
 * symbols choose what is recorded, the time mode between plain and cw codes, the measurement mode
 * between current and power. The builder makes the design current before it reads them.
 */
#include "dataindex/serate_index.h"

#include <cstdio>
#include <map>

#include "circuit/component.h"
#include "dataindex/descriptor.h"
#include "dataindex/tokens.h"
#include "fdtd/time_monitor.h"
#include "host/data_index.h"
#include "runtime/numbers.h"
#include "symbols/design_handle.h"

namespace dibx {
namespace {

constexpr int kCurrent = 1901;
constexpr int kPower = 1902;
constexpr int kCwCurrent = 1903;
constexpr int kCwPower = 1904;
constexpr int kPositionA = 1931;
constexpr int kPositionB = 1932;
constexpr const char* kSetTag = "sepow_";

// The rate spectra: "<prefix>_serate_<file>[_<set index>].dat".
struct Spectrum {
  int code;
  const char* file;
  bool indexed;  // one file per power set
  bool cw;
};
constexpr Spectrum kSpectra[] = {
    {kCurrent, "current", false, false},
    {kPower, "power", true, false},
    {kCwCurrent, "cwcurrent", false, true},
    {kCwPower, "cwpower", true, true},
};

bool is_power_monitor(const TimeMonitor& m) noexcept {
  // A set power bit alone is not enough; the output format must be above 0 too.
  return m.monitoroutputformat > 0 && (m.monitoroutputmask & monitor_bits::kPower) != 0;
}

// The power-set index of a 1902/1904 info: the token after the first "index"; 0 without one.
int power_set_index(const char* info) {
  const std::vector<std::string> tokens = split_tokens(or_empty(info), " =");
  // Stopping one short keeps tokens[i + 1] in range: "set=unknown index=2" splits into set,
  // unknown, index, 2 and gives 2, while a trailing "index" without a value gives 0.
  for (std::size_t i = 0; i + 1 < tokens.size(); ++i) {
    if (tokens[i] == "index") return parse_leading_int(tokens[i + 1]);
  }
  return 0;
}

}  // namespace

const char* component_tags(const Circuit* circuit, int number) noexcept {
  const char* tags = circuit_component_tags(circuit, number);
  return tags ? tags : "";
}

std::vector<PowerSet> power_sets(const Circuit* design, const TimeMonitorSet& monitors) {
  // The map's sorted keys fix the set order, and with it the index numbers in file names, whatever
  // order the monitors come in.
  std::map<std::string, std::vector<int>> named;
  PowerSet untagged;
  for (int i = 1; i <= monitors.count; ++i) {
    const TimeMonitor& m = monitors.monitors[i];
    if (!is_power_monitor(m)) continue;
    bool found = false;
    for (std::string& token : split_tokens(component_tags(design, m.element_index), " \t\n")) {
      if (!starts_with(token, kSetTag)) continue;
      std::vector<int>& set = named[std::move(token)];
      // Monitor numbers only grow here, so comparing with the last one is enough to keep a monitor
      // that repeats a tag from being listed twice.
      if (set.empty() || set.back() != i) set.push_back(i);
      found = true;
    }
    if (!found) untagged.monitors.push_back(i);
  }
  std::vector<PowerSet> sets;
  for (auto& [name, members] : named) sets.push_back({name, std::move(members)});
  // Last place keeps the tagged sets' indexes the same whether or not untagged monitors exist.
  if (!untagged.monitors.empty()) sets.push_back(std::move(untagged));
  return sets;
}

int count_power_sets(const Circuit* design, const TimeMonitorSet& monitors) {
  return static_cast<int>(power_sets(design, monitors).size());
}

void build_serate_index(Circuit* design, const char* prefix) {
  DataIndex index;
  index.set_prefix(prefix);
  set_current_design(design);
  // Without either symbol the run counts as cw and current-based, so the index gets the single
  // entry 1903.
  const int time_mode = sym_get_int("serate_tmode", 0);
  const int measure = sym_get_int("serate_mmode", 1);
  const TimeMonitorSet monitors(design, 0);
  const bool current = measure == 1 || measure == 3;
  const bool power = measure == 2 || measure == 3;
  const int sets = power ? count_power_sets(design, monitors) : 0;
  if (current) index.add_entry(time_mode != 0 ? kCurrent : kCwCurrent, "");
  // Index numbers start at 0: three sets give index=0 to index=2, which serate_descriptor turns
  // into names ending in _power_0.dat to _power_2.dat for code 1902.
  for (int i = 0; i < sets; ++i) {
    char info[1024];
    std::snprintf(info, sizeof info, "set=unknown index=%d", i);
    index.add_entry(time_mode != 0 ? kPower : kCwPower, info);
  }
}

PositionInfo parse_position_info(const char* info) {
  PositionInfo fields;
  // A repeated key overwrites the earlier value, unknown words are skipped, and a missing idcode
  // stays "null".
  for (const std::string& token : split_tokens(or_empty(info), " \t\n")) {
    if (starts_with(token, "fname=")) {
      fields.fname = token.substr(6);
    } else if (starts_with(token, "comp=")) {
      fields.comp = token.substr(5);
    } else if (starts_with(token, "idcode=")) {
      fields.idcode = token.substr(7);
    }
  }
  return fields;
}

void serate_descriptor(int code, const char* prefix, const char* info, char* out, int outsize) {
  prefix = or_empty(prefix);
  info = or_empty(info);
  if (code == kPositionA || code == kPositionB) {
    const PositionInfo fields = parse_position_info(info);
    format_descriptor(out, outsize,
                      "ft=%d ext=.dat fname=%s cols=[Y+] xnames=['position'] "
                      "wnames=[OUTPUT_FORMAT_NAMES] comp=%s idcode=%s "
                      "header=[skip,data=XGRID:ZPOS:FORMAT] prefix=%s",
                      code, fields.fname.c_str(), fields.comp.c_str(), fields.idcode.c_str(),
                      descriptor_value(prefix).c_str());
    return;
  }
  // A code without a row here ends the loop with nothing written.
  for (const Spectrum& s : kSpectra) {
    if (s.code != code) continue;
    char name[64];
    if (s.indexed) {
      std::snprintf(name, sizeof name, "%s_%d", s.file, power_set_index(info));
    } else {
      std::snprintf(name, sizeof name, "%s", s.file);
    }
    const std::string fname = descriptor_value(std::string(prefix) + "_serate_" + name + ".dat");
    // The plain forms have one ordinate and no header; the cw forms two and a header.
    if (s.cw) {
      format_descriptor(out, outsize,
                        "ft=%d ext=.dat fname=%s cols=[X,Y+] xnames=['frequency'] "
                        "wnames=['serate','del_serate'] header=[skip] %s",
                        code, fname.c_str(), info);
    } else {
      format_descriptor(out, outsize,
                        "ft=%d ext=.dat fname=%s cols=[X,Y] xnames=['frequency'] "
                        "wnames=['serate'] header=[] %s",
                        code, fname.c_str(), info);
    }
    return;
  }
}

}  // namespace dibx
