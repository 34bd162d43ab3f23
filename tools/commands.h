// The commands of the command-line host, one file each (tools/cmd_NAME.cpp).
#pragma once

#include "tools/cli.h"

namespace dibx::cli {

// Each function returns its Command by value; write_command, for instance, joins a name, a
// summary, a syntax, a help text and the function to run. A declaration without a matching
// definition shows up only when linking.
Command index_command();
Command describe_command();
Command check_command();
Command write_command();
Command eval_command();
Command mix_command();
Command estimate_command();
Command boundaries_command();
Command launch_command();
Command overlap_command();
Command probe_command();
Command frame_command();
Command sections_command();
Command electrodes_command();
Command outline_command();
Command render_command();
Command gds_command();
Command layout_command();
Command browse_command();
Command bands_command();
Command fdtd_command();

}  // namespace dibx::cli
