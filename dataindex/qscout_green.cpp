/*
 * Builds the indexes of Q-factor scans and Green-function runs and formats the descriptor of the
 * scan's table.
 */
#include "dataindex/qscout_green.h"

#include "dataindex/descriptor.h"
#include "host/data_index.h"

namespace dibx {

constexpr int kQScoutCode = 2801;

void build_qscout_index(const char* prefix) {
  DataIndex index;
  index.set_prefix(prefix);
  index.add_entry(kQScoutCode, nullptr);
}

void build_green_index(const char* prefix) {
  DataIndex index;
  index.set_prefix(prefix);
}

void qscout_descriptor(int code, const char* prefix, const char* info, char* out, int outsize) {
  if (code != kQScoutCode) return;
  // The suffix joins the prefix before quoting, so one pair of quotes encloses the whole name: "my
  // run" gives 'my run_qvs.dat'. A null prefix leaves _qvs.dat.
  const std::string fname = descriptor_value(std::string(or_empty(prefix)) + "_qvs.dat");
  format_descriptor(out, outsize,
                    "ft=%d ext=_qvs.dat fname=%s cols=[X,Y+] xnames=['modenum'] "
                    "wnames=['&n_r','&n_i','Q_{decay}','Q_{FHA}','V','Q/V','&D&n',"
                    "'&DQ_{decay}','&DQ_{FHA}'] header=[skip] %s",
                    kQScoutCode, fname.c_str(), or_empty(info));
}

}  // namespace dibx
