// Spontaneous-emission-rate index and descriptors (codes 1901 to 1904, 1931, 1932).
//
// A run writes a current-based rate spectrum and one power-based spectrum per set of power
// monitors, plain (time mode serate_tmode non-zero: 1901, 1902) or cw (1903, 1904). Power
// monitors are grouped into sets by their component tags that begin with "sepow_"; monitors
// without such a tag form one further set.
#pragma once

#include <string>
#include <vector>

namespace dibx {

struct Circuit;
class TimeMonitorSet;

// Records the current and power spectra files of an FDTD spontaneous-emission run.
void build_serate_index(Circuit* design, const char* prefix);

// The tags text of component `number`; empty outside 1..component_count.
const char* component_tags(const Circuit* circuit, int number) noexcept;

// The power sets of `monitors` in index order: the distinct "sepow_" tags of the power
// monitors (exact, case-sensitive) in sorted order, then, when some power monitor has none,
// the set of those. Each set lists its monitors' numbers in `monitors`; a monitor with several
// tags is in each of their sets.
struct PowerSet {
  std::string name;  // the tag; empty for the untagged set
  std::vector<int> monitors;
};
std::vector<PowerSet> power_sets(const Circuit* design, const TimeMonitorSet& monitors);

// The number of distinct "sepow_" tags among the power monitors of `monitors` (exact,
// case-sensitive), plus 1 when some power monitor has none.
int count_power_sets(const Circuit* design, const TimeMonitorSet& monitors);

// The descriptor of a spontaneous-emission code; any other code leaves `out` untouched.
void serate_descriptor(int code, const char* prefix, const char* info, char* out, int outsize);

// The fields of a position-file info text (codes 1931, 1932).
struct PositionInfo {
  std::string fname;  // default empty
  std::string comp;   // default empty
  std::string idcode = "null";
};
PositionInfo parse_position_info(const char* info);

}  // namespace dibx
