#include "tools/cli.h"

#include <charconv>
#include <cstdio>
#include <iomanip>
#include <new>
#include <ostream>
#include <stdexcept>
#include <string_view>

#include "runtime/error.h"
#include "runtime/file_io.h"
#include "runtime/text.h"

namespace dibx::cli {

int cmd_index(const Args& args, Io io);
int cmd_describe(const Args& args, Io io);
int cmd_check(const Args& args, Io io);
int cmd_write(const Args& args, Io io);
int cmd_eval(const Args& args, Io io);
int cmd_mix(const Args& args, Io io);
int cmd_estimate(const Args& args, Io io);
int cmd_boundaries(const Args& args, Io io);
int cmd_launch(const Args& args, Io io);
int cmd_overlap(const Args& args, Io io);
int cmd_probe(const Args& args, Io io);
int cmd_frame(const Args& args, Io io);
int cmd_sections(const Args& args, Io io);
int cmd_electrodes(const Args& args, Io io);
int cmd_outline(const Args& args, Io io);
int cmd_render(const Args& args, Io io);
int cmd_gds(const Args& args, Io io);
int cmd_layout(const Args& args, Io io);
int cmd_browse(const Args& args, Io io);

// Said in the help of every command that reads design files.
#define DIBX_TEMPORARY_DESIGN_NOTE                                                         \
  "\n"                                                                                     \
  "A design file named keltra.tmp or beam.$$$ (in any directory) is a temporary file of\n" \
  "the suite's programs: it is DELETED after it has been read.\n"

const std::vector<Command>& commands() {
  static const std::vector<Command> list = {
      {"index", "build the data index of a run",
       "usage: dataindexbx index DESIGN.ind --prefix P [--family F] [NAME=VALUE ...]\n"
       "       dataindexbx index --family F --prefix P [NAME=VALUE ...]\n"
       "\n"
       "Calls the index builder of result family F (band, qscout, serate or green) with a\n"
       "design and the output prefix P, and so writes P.dataindex.\n"
       "\n"
       "The first form reads, resolves and evaluates the design file with the assignments\n"
       "applied after it, as the suite's programs do. Without --family the design's symbols\n"
       "name the family: serate when a serate_ symbol is defined, else band when a pbg_\n"
       "symbol is defined; otherwise --family is required.\n"
       "\n"
       "The second form builds an in-memory design whose symbols are the assignments (a value\n"
       "that reads as a number is stored as a number, any other value as a text).\n"
       "\n"
       "Prints 'wrote P.dataindex (N entries)' when this run's index was written; when it\n"
       "could not be (full disk, no permission), prints the reason and exits 1, and any\n"
       "earlier P.dataindex stays as it was.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_index},
      {"describe", "print the descriptors of an index or of one entry",
       "usage: dataindexbx describe [--outsize N] P\n"
       "       dataindexbx describe --code N --prefix P [--info TEXT | --null-info] [--outsize N]\n"
       "\n"
       "The first form reads P.dataindex and prints the descriptor of every entry, one per\n"
       "line, in index order. The second calls the descriptor producer for one entry and\n"
       "prints exactly what it wrote. Codes 1901 to 1932 go to the spontaneous-emission\n"
       "producer, 2801 to the Q-factor producer, every other code to the band-structure\n"
       "producer. N is the buffer size handed to the producer (0 to 1048576, default 4096).\n",
       cmd_describe},
      {"check", "read and evaluate a design file and summarise it",
       "usage: dataindexbx check DESIGN.ind [NAME=VALUE ...]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), resolves and evaluates\n"
       "it, and prints one line: symbols, components by type, pathways, monitors, launch\n"
       "fields, time monitors and materials; then 'extent XMIN XMAX ZMIN ZMAX', the box of\n"
       "every component but time monitors and simulation regions. A parse error is printed\n"
       "with its file and line and the exit status is 1.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_check},
      {"write", "read a design file and write it back",
       "usage: dataindexbx write IN.ind OUT.ind [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves IN.ind (with the assignments applied) and writes the design as read\n"
       "to OUT.ind in the design file format: circuit references, expressions, local symbols,\n"
       "texts and relative placements stay as they are, so OUT.ind lays out as IN.ind does.\n"
       "OUT.ind is replaced in one step once the whole design is written, so after a failure\n"
       "it is as it was; OUT.ind may be IN.ind.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_write},
      {"eval", "evaluate expressions against a design's symbols",
       "usage: dataindexbx eval [--design DESIGN.ind] [NAME=VALUE ...] -- EXPR [EXPR ...]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments (a number is stored as a number, any other\n"
       "value as a text), evaluates each expression against it and prints\n"
       "one line per expression: the value with %.17g, or 'error K' with the evaluator's error\n"
       "kind (1 syntax, 2 missing parenthesis or comma, 3 division by zero, 4 symbols nested\n"
       "too deep). Messages of built-in functions (user data files, random numbers) are\n"
       "printed as the library prints them. Exits 1 when any expression failed or the\n"
       "library printed an error.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_eval},
      {"mix", "mix materials into a cell material and fill the table of cell materials",
       "usage: dataindexbx mix [DESIGN.ind] [NAME=VALUE ...] [--mu] [--table] [--omega W]\n"
       "                       -- SPEC [SPEC ...]\n"
       "       SPEC = MAT[*W][+MAT[*W]...] | =VALUE[,EXTRA[,FACTOR]]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments, and mixes each SPEC into one cell material\n"
       "under the design's mixing settings (nddata_accum_method and the others). MAT is a\n"
       "material of the design, by name or number, W its weight; without weights the\n"
       "materials mix as the table mixes cells (weight 1 each), with them as a direct weighted\n"
       "mixture (which the means refuse under nddata_accum_warn). The mixture is finished with\n"
       "the number of materials. =VALUE adds a plain material of that value with\n"
       "an optional trivial term of strength FACTOR * EXTRA (FACTOR default 1). --mu mixes the\n"
       "permeability instead of the permittivity.\n"
       "\n"
       "Prints, per SPEC, 'spec SPEC' and the mixture one quantity per line: kind, type, inf,\n"
       "one 'dsp DELTA A B C' line per dispersion term, chi2, n2_param, n2_scoef and one 'nl\n"
       "DELTA A B C' line per nonlinear term, numbers with %.17g. --omega W adds\n"
       "'permittivity RE IM' at angular frequency W. --table adds each SPEC to the table of\n"
       "cell materials ('entry N'; materials without weights go in as they are and the table\n"
       "mixes them) and prints the final table: table_count, table_capacity, the sorted\n"
       "index and every entry after 'table_entry N'. Library errors are printed as the\n"
       "library prints them; the exit status is then 1.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_mix},
      {"estimate", "print a design's run parameters, default grid and estimates",
       "usage: dataindexbx estimate [DESIGN.ind] [NAME=VALUE ...] [--params]\n"
       "           [--memory NX NY NZ [--tool T] [--dimension D] [--use-master --parts P\n"
       "            --policy Q]]\n"
       "           [--display MODE DIMS DX XMIN XMAX DY YMIN YMAX DZ ZMIN ZMAX]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments, and prints one 'name value' line per\n"
       "quantity (numbers with %.17g):\n"
       "  --params   the run parameters read from the design's symbols;\n"
       "  --memory   the FDTD memory estimate in megabytes (memory_mb) of an NX x NY x NZ\n"
       "             grid; T -1 and D -1 (the defaults) take the tool and dimension from the\n"
       "             design; with --use-master the x cells are one of P parts chosen by Q;\n"
       "  --display  display steps and run time of a grid for display mode MODE in DIMS\n"
       "             dimensions.\n"
       "Without an option it prints the run parameters, the default grid and domain (dx, xmin,\n"
       "xmax, ..., and the reference wavenumbers kval_*), the FDTD cell sizes fdtd_dx, fdtd_dy\n"
       "and fdtd_dz (the symbols fdtd_grid_size_x, _y and _z, each by default the free-space\n"
       "wavelength over 20 times the largest index of the design), the FDTD memory of those\n"
       "cells over that domain and the display estimates (display mode from the symbol\n"
       "display_mode, default 0). Errors are printed as the library prints them and give exit\n"
       "status 1.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_estimate},
      {"boundaries", "print a design's FDTD boundary conditions or round a grid",
       "usage: dataindexbx boundaries [DESIGN.ind] [NAME=VALUE ...] [--round XMIN XMAX DX\n"
       "           [--mode M]]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments, and prints the boundary condition of each\n"
       "side (left, right, bottom, top, front, back: 1 PML, 2 periodic, 3 symmetric, 4\n"
       "antisymmetric). With --round it instead fits the domain XMIN..XMAX and the step DX\n"
       "together by the design's grid_round symbol (M when it is not defined, default 0: move\n"
       "the end; 1: whole steps; 2: a power of two of steps) and prints xmax and "
       "dx.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_boundaries},
      {"launch", "print a design's launch field over x, or read a field file",
       "usage: dataindexbx launch [DESIGN.ind] [NAME=VALUE ...] (--x XMIN XMAX N | --grid FILE)\n"
       "           [--z Z] [--describe] [--svg FILE]\n"
       "       dataindexbx launch [DESIGN.ind] [NAME=VALUE ...] --field-file FILE [--m M]\n"
       "           [--at X Y ...]\n"
       "\n"
       "Reads the design file (with the assignments applied after it), or builds an in-memory\n"
       "design whose symbols are the assignments, reads its run parameters and prints the\n"
       "complex field of all its launches together at z = Z (default 0) over the grid, one line\n"
       "'x re im' per point: N points (at most 10000000) from XMIN to XMAX, or the numbers of\n"
       "FILE. --describe first prints each launch's resolved parameters ('launch K' and 'name\n"
       "value' lines: its profile, then its FDTD settings (polarizer, excitation, wavelength,\n"
       "ramp, delay and shut-off times, chirp, current direction), ending with the effective\n"
       "index 'neff'); --svg writes a plot of amplitude and phase against x to FILE. With\n"
       "--field-file the field file is read (a radial line profile becomes a plane, with\n"
       "azimuthal order M) and its header (type, nx, ny, xmin, xmax, ymin, ymax, neff) or its\n"
       "values 'X Y re im' at the points given are printed. Numbers are printed with %.17g. A\n"
       "library error exits 1, wrong usage "
       "2.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_launch},
      {"overlap", "sample an overlap monitor's test field, or name a mode file's companion",
       "usage: dataindexbx overlap [DESIGN.ind] [NAME=VALUE ...] --monitor I --u UMIN UMAX N\n"
       "           [--v VMIN VMAX M] [--absolute] [--field]\n"
       "       dataindexbx overlap [DESIGN.ind] [NAME=VALUE ...] --companion NAME\n"
       "\n"
       "Reads the design (or builds one from the assignments), builds its time monitors with\n"
       "their overlap test fields (mode files named by each monitor) and samples the test field\n"
       "of monitor I at N positions from UMIN to UMAX (and M from VMIN to VMAX for a plane),\n"
       "relative to the monitor unless --absolute. Prints 'neff N', then per point 'u e_re\n"
       "e_im h_re h_im' (line) or 'u v' and Ex Ey Hx Hy as real and imaginary parts (plane);\n"
       "--field prints only the single overlap field. A monitor without test field samples as\n"
       "zero with neff 1. --companion prints the magnetic companion of mode file NAME (an\n"
       "empty line when there is none). Numbers are printed with %.17g. A library error exits\n"
       "1, wrong usage (also a monitor number the design does not have) "
       "2.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_overlap},
      {"probe", "print a component's position, widths and heights along z",
       "usage: dataindexbx probe DESIGN.ind --component N [--prime] [NAME=VALUE ...] -- Z ...\n"
       "\n"
       "Reads and resolves the design and prints, for each Z in the order given, one line\n"
       "  Z x y angle width widfn perp height delta alpha\n"
       "of component N: centre position, tilt in degrees, width in its own measure, horizontal\n"
       "width, width across the centre line, height, index contrast and loss. A component drawn\n"
       "as a polygon adds 'pairs K lower L upper U': the crossings of its outline at Z (one\n"
       "slicer serves the whole list, so a smaller Z after a larger one steps back). With\n"
       "--prime, Z is measured along an extended segment's own axis and the line is\n"
       "  Z' widfn' hgtfn' layerhgt'\n"
       "Numbers are printed with %.17g. A library error exits 1, wrong usage (also a component\n"
       "number the design does not have) 2.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_probe},
      {"frame", "transform a point into or out of an extended segment's own frame",
       "usage: dataindexbx frame DESIGN.ind --component N (--to-prime|--from-prime)\n"
       "                         [--rotate-only] [--2d] [NAME=VALUE ...] -- X Y Z\n"
       "\n"
       "Prints the Euler angles of extended segment N as 'theta T phi P psi S' (radians), then\n"
       "the point transformed into (--to-prime) or out of (--from-prime) the segment's frame.\n"
       "--rotate-only treats the point as a direction (the begin vertex is not applied);\n"
       "--2d uses the transform in the x-z plane (theta only) and passes Y through. A component\n"
       "that is not an extended segment has no frame of its own: wrong usage, exit "
       "2.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_frame},
      {"sections", "print the grating sections of a design",
       "usage: dataindexbx sections DESIGN.ind [NAME=VALUE ...]\n"
       "\n"
       "Divides the design along z into grating sections and prints one line per section:\n"
       "  Z0 Z1 HAS PERIOD DUTY BIAS PHASE APODCOEF CHIRPCOEF PROFILE APOD CHIRP : N1 N2 ...\n"
       "the range, 1 when a grating covers it, the grating's parameters and types, and the\n"
       "numbers of the components covering the section. Warnings are printed as the library\n"
       "prints them.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_sections},
      {"electrodes", "run the electrode and heater utility and update an index grid",
       "usage: dataindexbx electrodes [DESIGN.ind] [NAME=VALUE ...]\n"
       "                  [--index X0 X1 NX Y0 Y1 NY --z Z [--base N] [--squared]\n"
       "                   [--complex IMAG] [--centred]]\n"
       "\n"
       "Reads the design (or builds one from the assignments) and runs the electrode set-up in\n"
       "the current directory: groups the electrodes (pathways with electrode members, then the\n"
       "electrodes of no such pathway), writes btmp.lyr and per group btmp.src, runs the field\n"
       "program poisson (looked up in this program's own directory first, then on PATH) and\n"
       "loads its result btmp.ipf. Prints one line per group:\n"
       "  group I pathway P members M ... span ZMIN ZMAX reference X result NXxNY|none\n"
       "With --index it then fills an NX x NY grid over [X0, X1] x [Y0, Y1] with the index N\n"
       "(default 1; N + i IMAG with --complex; squared with --squared), adds the groups' index\n"
       "change at propagation position Z (at cell midpoints with --centred) and prints one line\n"
       "per point: X Y VALUE (X Y RE IM with --complex). Numbers are printed with %.17g.\n"
       "Exits 1 when a group got no result or the library reported an error, 2 on "
       "usage.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_electrodes},
      {"outline", "print the outlines of a design's components",
       "usage: dataindexbx outline DESIGN.ind [--component N] [--window X1 X2 Z1 Z2]\n"
       "                          [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves the design file (with the assignments applied after it) and prints,\n"
       "for every component (or only component N), a line 'component N TYPE COUNT' and then\n"
       "COUNT lines 'X Z': the closed outline the component is drawn with, in design\n"
       "coordinates, the last point repeating the first. Curved and tapered parts are sampled\n"
       "more finely the more of the window they cover. A component whose box does not meet\n"
       "the window has COUNT 0. The window defaults to the extent of the design, as 'check'\n"
       "prints it. Numbers are printed with %.17g.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_outline},
      {"render", "draw a design's outlines as an SVG picture",
       "usage: dataindexbx render DESIGN.ind -o FILE.svg [--window XMIN XMAX ZMIN ZMAX]\n"
       "                         [--width PIXELS] [--stretch] [--no-setup] [--layers FILE]\n"
       "                         [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves the design file (with the assignments applied after it) and draws\n"
       "every component's outline, as 'outline' prints it for the same window, with z to the\n"
       "right and x up, both in micrometres. Structures are filled in the colour of their\n"
       "mask_layer from one palette of ten colours that stay apart in grey (layers 10 to 19\n"
       "hatched, 20 to 29 cross-hatched, and so on); a component's own colour wins (COLOR_NONE:\n"
       "outline only). A legend lists the layers drawn. A layer map names layers, gives them\n"
       "colours and marks cut layers, one line 'LAYER NAME [#rrggbb] [hole]' each: the\n"
       "design's text block named 'layers' and --layers FILE (whose lines win). Shapes of a\n"
       "'hole' layer are drawn over the others as white hatched holes.\n"
       "The simulation set-up is drawn over the layout and named in the legend: time monitors\n"
       "(red dashes), simulation regions (green dashes), the domain (grey dots), each launch (a\n"
       "dash-dot line across its width with an arrow) and, for an FDTD set-up (time monitors,\n"
       "regions or fdtd = 1), the boundary conditions of the x and z sides of each region (of\n"
       "the domain without regions): PML as a hatched band outside the side (not to scale),\n"
       "periodic, symmetric and antisymmetric as lines. --no-setup leaves all of it out.\n"
       "Both axes have ticks at round numbers and share one scale: a window too thin or too\n"
       "tall for the picture is widened about its centre. --stretch fills a plot half as\n"
       "high as wide instead, with a scale bar on each axis and a note of the stretch. Each\n"
       "outline's title (shown on hover) gives the component's number, type, name, layer and\n"
       "begin and end points. The window defaults to the design's extent, with the set-up\n"
       "(monitors, regions, domain) included, and a margin of 5 %. PIXELS (200 to 20000,\n"
       "default 800) is the picture's width; text grows with it. A design that draws nothing\n"
       "in the window is said so on the error output. FILE.svg is replaced in one step once\n"
       "it is complete.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_render},
      {"gds", "export a design's outlines as a GDSII stream file",
       "usage: dataindexbx gds DESIGN.ind -o FILE.gds [--unit 1e-6] [--precision 1e-9]\n"
       "                      [--cell NAME] [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves the design file (with the assignments applied after it) and writes\n"
       "one cell NAME (default TOP) with one boundary per component outline, as 'outline'\n"
       "prints it: the component's mask_layer (0 to 32767) as layer, datatype 0, the design's z\n"
       "as the layout's x and x as its y. A design unit is --unit metres (default 1e-6), the\n"
       "database unit --precision metres (default 1e-9); points are rounded to it. Time\n"
       "monitors and simulation regions are not exported. An outline of more than 8191 points\n"
       "(the closing point included) is cut into pieces that cover the same area. Outlines\n"
       "that round to no area are left out; a design with no boundary to export fails and writes\n"
       "nothing. FILE.gds is replaced in one step once "
       "complete.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_gds},
      {"layout", "print every component of a resolved design",
       "usage: dataindexbx layout DESIGN.ind [NAME=VALUE ...]\n"
       "\n"
       "Reads and resolves the design (circuit references merged into one flat design) and\n"
       "prints one line per component:\n"
       "  N TYPE begin X Y Z end X Y Z\n"
       "followed, for segments, by 'taper P I W H PY' (position, index, width, height and\n"
       "position-y tapers), for arcs by 'arc TYPE R IANGLE FANGLE XC ZC' (arc type, radius,\n"
       "angles in degrees, centre), for components drawn as polygons by 'polygon ANGLE COUNT',\n"
       "and always by 'box XMIN XMAX ZMIN ZMAX', the extent with widths. Numbers are printed\n"
       "with %.17g. A read or resolution error is printed as the library prints it and exits "
       "1.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_layout},
      {"browse", "write a results page of data indexes: every file plotted as described",
       "usage: dataindexbx browse PREFIX... [--design DESIGN.ind] -o DIR\n"
       "\n"
       "Reads PREFIX.dataindex of every PREFIX, asks the descriptor producers for each entry's\n"
       "descriptor and reads each result file as its descriptor says. Writes DIR/index.html, one\n"
       "self-contained page (no network, no other file): per entry the descriptor, a plot of\n"
       "the file's curves (axis and curve names from the descriptor, a log axis where values\n"
       "span decades, long files thinned to the pixel columns), its first rows, or a note for a\n"
       "file that is missing or cannot be read. Hovering a plot shows the nearest value;\n"
       "clicking a legend entry hides or shows its curve. With --design the layout picture\n"
       "of DESIGN.ind heads the page.\n" DIBX_TEMPORARY_DESIGN_NOTE,
       cmd_browse},
  };
  return list;
}
#undef DIBX_TEMPORARY_DESIGN_NOTE

namespace {

// The library's error count when the running command began.
int& errors_at_start() noexcept {
  static int count = 0;
  return count;
}

// Runs `c` and fails it when the library reported an error meanwhile (see run).
int out_of_memory(const Command& c, Io io) {
  std::fflush(stdout);
  io.err << "dataindexbx " << c.name << ": out of memory.\n";
  return kExitFailure;
}

int run_counted(const Command& c, const Args& args, Io io) {
  errors_at_start() = error_count();
  int status = kExitFailure;
  // The library turns its own allocation failures into messages; the host's own arrays and
  // strings end here.
  try {
    status = c.run(args, io);
  } catch (const std::bad_alloc&) {
    status = out_of_memory(c, io);
  } catch (const std::length_error&) {
    status = out_of_memory(c, io);
  }
  const int errors = library_errors();
  if (errors == 0) return status;
  // The library prints through C stdio: its messages come before the closing line.
  io.out.flush();
  std::fflush(stdout);
  io.err << "dataindexbx " << c.name << ": failed: the library reported " << errors
         << (errors == 1 ? " error" : " errors") << '\n';
  return status == kExitOk ? kExitFailure : status;
}

void print_overview(std::ostream& os) {
  os << "usage: dataindexbx <command> [arguments]\n\ncommands:\n";
  for (const Command& c : commands()) {
    os << "  " << std::left << std::setw(12) << c.name << c.summary << '\n';
  }
  os << "\n'dataindexbx <command> --help' describes a command. Every command exits 0 on\n"
        "success, 1 on failure (also when its output could not be written or the library\n"
        "reported an error while it ran: it then replaces no output file) and 2 on wrong\n"
        "usage. Time monitors and simulation regions without sizes of their own take them\n"
        "from the design's domain: the default grid's domain of a run of the design (when its\n"
        "symbols allow one), else its extent widened by boundary_gap (default four guide\n"
        "widths) across.\n";
}
}  // namespace

const Command& command(const char* name) {
  for (const Command& c : commands()) {
    if (std::string_view(c.name) == name) return c;
  }
  return commands().front();
}

int run(const Args& args, Io io) {
  if (args.empty()) {
    print_overview(io.err);
    return kExitUsage;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    print_overview(io.out);
    return kExitOk;
  }
  for (const Command& c : commands()) {
    if (args[0] == c.name) {
      const Args rest(args.begin() + 1, args.end());
      if (wants_help(c, rest, io)) return kExitOk;
      return run_counted(c, rest, io);
    }
  }
  io.err << "dataindexbx: unknown command '" << shown(args[0]) << "'\n";
  print_overview(io.err);
  return kExitUsage;
}

int library_errors() noexcept { return error_count() - errors_at_start(); }

std::string output_refusal(const std::string& path) {
  const int errors = library_errors();
  if (errors == 0) return {};
  return shown(path) + " not replaced: the library reported " +
         (errors == 1 ? std::string("an error") : std::to_string(errors) + " errors");
}

bool replace_output(const std::string& path, std::string_view text, std::string& error) {
  error = output_refusal(path);
  if (!error.empty()) return false;
  return static_cast<bool>(replace_file_atomically(path, text, &error));
}

int usage_error(const Command& command, const std::string& message, Io io) {
  io.err << "dataindexbx " << command.name << ": " << shown(message) << '\n' << command.usage;
  return kExitUsage;
}

bool wants_help(const Command& command, const Args& args, Io io) {
  for (const std::string& a : args) {
    if (a == "--") break;
    if (a == "--help" || a == "-h") {
      io.out << command.usage;
      return true;
    }
  }
  return false;
}

int finish_output(int status, Io io) {
  io.out.flush();
  const bool c_ok = std::fflush(stdout) == 0 && !std::ferror(stdout);
  if (io.out.good() && c_ok) return status;
  io.err << "dataindexbx: cannot write the standard output\n";
  return status == kExitOk ? kExitFailure : status;
}

std::string shown(std::string_view text) { return escape_controls(text); }

bool parse_int(const std::string& text, int& out) {
  const char* first = text.data();
  const char* last = first + text.size();
  const auto [ptr, ec] = std::from_chars(first, last, out);
  return !text.empty() && ec == std::errc() && ptr == last;
}

}  // namespace dibx::cli
