/*
 * Mixes the SPECs given after '--' into one cell material each, prints the results and, on
 * request, fills and prints the table of cell materials. The words are parsed first, all of them
 * before any is mixed, so a malformed one ends the command as a usage error. Then each SPEC goes
 * through mix, print_record and, with --table, add_to_table; a failing SPEC sets the exit status
 * but the next ones still run. The mixing settings and the table are library state shared by the
 * whole run, reset before the first SPEC and after the last.
 */
#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "materials/accumulate.h"
#include "materials/material_list.h"
#include "materials/nd_settings.h"
#include "materials/nd_table.h"
#include "runtime/error.h"
#include "runtime/numbers.h"
#include "tools/cli.h"
#include "tools/commands.h"
#include "tools/design_file.h"
#include "tools/options.h"

namespace dibx::cli {

namespace {

// One SPEC argument, parsed.
struct MixSpec {
  // The SPEC as typed, echoed on its 'spec' line.
  std::string text;
  bool is_value = false;
  // =VALUE[,EXTRA[,FACTOR]]
  double value = 0.0;
  // Fields left out keep these defaults: '=2.25,0.1' leaves factor at 1.
  double extra = 0.0;
  double factor = 1.0;
  // MAT[*W]+...
  std::vector<const NdData*> materials;
  // Parallel to materials: one entry per part, 1.0 where the part gives no weight.
  std::vector<double> weights;
  bool weighted = false;  // some part has an explicit weight
};

bool parse_number(const std::string& text, double& out) { return parse_decimal(text, out); }

// The material a name or a number refers to; 0 when none.
int find_material(const MaterialList* list, const std::string& name) {
  // A name match wins, so a material named '2' is found by that name even when it is not the
  // second in the list.
  if (const int n = material_list_find(list, name.c_str())) return n;
  int number = 0;
  // Numbers run from 1 to the count, both included, which leaves 0 free to mean none.
  if (parse_int(name, number) && number >= 1 && number <= material_list_count(list)) return number;
  return 0;
}

// Parses one SPEC; false with `error` set when it is malformed.
bool parse_spec(const std::string& text, const MaterialList* list, bool mu, MixSpec& spec,
                std::string& error) {
  spec.text = text;
  if (!text.empty() && text[0] == '=') {
    spec.is_value = true;
    // Starting with one empty field makes commas pure separators: '=2.25,0.5' gives '2.25' and
    // '0.5', and a trailing comma leaves an empty last field for parse_number to judge.
    std::vector<std::string> fields(1);
    for (char ch : text.substr(1)) {
      if (ch == ',') {
        fields.emplace_back();
      } else {
        fields.back() += ch;
      }
    }
    // Same order as the fields. The size test below comes first, so with four fields the loop
    // never starts and targets[k] stays in range.
    double* targets[] = {&spec.value, &spec.extra, &spec.factor};
    bool ok = fields.size() <= 3;
    for (std::size_t k = 0; ok && k < fields.size(); ++k)
      ok = parse_number(fields[k], *targets[k]) && std::isfinite(*targets[k]);
    if (!ok) error = "malformed value '" + text + "'";
    return ok;
  }
  std::size_t start = 0;
  // One part per pass. For 'A*2+B' the first pass has start 0 and plus 3, part 'A*2'; the second
  // has start 4 and no further plus, so npos takes the rest, 'B'. After a trailing '+', start
  // equals the length, which substr still accepts, and the part is empty.
  for (;;) {
    const std::size_t plus = text.find('+', start);
    const std::string part = text.substr(start, plus == std::string::npos ? plus : plus - start);
    std::string name = part;
    double weight = 1.0;
    // The last '*' splits, so a name may hold one itself when a weight follows: 'a*b*2' is
    // material 'a*b' with weight 2.
    if (const std::size_t star = part.rfind('*'); star != std::string::npos) {
      name = part.substr(0, star);
      if (!parse_number(part.substr(star + 1), weight) || !std::isfinite(weight)) {
        error = "malformed weight in '" + part + "'";
        return false;
      }
      // One explicit weight makes the whole SPEC weighted, even '*1'; in 'A+B*0.5' A then counts
      // with weight 1.
      spec.weighted = true;
    }
    const int number = find_material(list, name);
    if (number == 0) {
      error = "unknown material '" + name + "'";
      return false;
    }
    const Material* m = material_list_get(list, number);
    // Borrowed from the design's material list: the design must outlive the spec, which run
    // ensures by declaring it first.
    spec.materials.push_back(mu ? &m->mu_data : &m->eps_data);
    spec.weights.push_back(weight);
    if (plus == std::string::npos) return true;
    start = plus + 1;
  }
}

void print_terms(std::ostream& out, const char* name, const NdTerm* terms, int count) {
  for (int k = 0; k < count; ++k) {
    const NdTerm& t = terms[k];
    // 17 significant digits are enough to read a double back exactly.
    out << name << ' ' << format_number(t.delta, 17) << ' ' << t.a << ' ' << format_number(t.b, 17)
        << ' ' << format_number(t.c, 17) << '\n';
  }
}

// Serves fresh mixtures and table entries alike, so the two can be compared line by line.
void print_record(std::ostream& out, const NdData& d) {
  out << "kind " << d.kind << '\n'
      << "type " << d.type << '\n'
      << "inf " << format_number(d.inf, 17) << '\n';
  // A null array counts as no terms, whatever num_dsp says; the nonlinear terms below are treated
  // the same way.
  print_terms(out, "dsp", d.dsp, d.dsp ? d.num_dsp : 0);
  out << "chi2 " << format_number(d.chi2, 17) << '\n'
      << "n2_param " << format_number(d.n2_param, 17) << '\n'
      << "n2_scoef " << format_number(d.n2_scoef, 17) << '\n';
  print_terms(out, "nl", d.nl, d.nl ? d.num_nl : 0);
}

// Mixes the SPEC into acc: with weights as a direct weighted mixture, without as the table
// mixes cells. False after an error the library reported.
bool mix(const MixSpec& spec, NdData& acc) {
  return run_trapped(
      [&] {
        if (spec.is_value) {
          // A value is a single material, hence the count 1. The && keeps nddata_finish from
          // running on a failed accumulation.
          return nddata_accumulate_value(acc, spec.value, spec.extra, 1.0, spec.factor) &&
                 nddata_finish(acc, 1);
        }
        for (std::size_t k = 0; k < spec.materials.size(); ++k) {
          const NdData& m = *spec.materials[k];
          const bool ok = spec.weighted ? nddata_accumulate(acc, m, spec.weights[k])
                                        : nddata_accumulate_cell(acc, m);
          // acc may hold part of the mixture at this point; run skips the record when mix returns
          // false.
          if (!ok) return false;
        }
        // The count is the number of parts, not the sum of the weights: 'A*0.3+B*0.7' finishes
        // with 2.
        return nddata_finish(acc, static_cast<int>(spec.materials.size()));
      },
      false);
}

// The table number the SPEC lands in: unweighted materials go to the table as they are (the
// table mixes them itself), anything else as the mixture. 0 after an error.
int add_to_table(const MixSpec& spec, const NdData& mixed) {
  return run_trapped(
      [&] {
        if (spec.is_value || spec.weighted) {
          // nddata_add takes an array of pointers, so the finished mixture is passed as an array
          // of one.
          const NdData* one = &mixed;
          return nddata_add(&one, 1);
        }
        return nddata_add(spec.materials.data(), static_cast<int>(spec.materials.size()));
      },
      0);
}

void print_table(std::ostream& out) {
  const NdTableView t = nddata_table();
  out << "table_count " << t.count << '\n' << "table_capacity " << t.capacity << '\n';
  // The index may be null, and its line is then left out. Both sorted and entries are read from 1
  // to count; element 0 is not printed.
  if (t.sorted) {
    out << "sorted";
    for (int p = 1; p <= t.count; ++p) out << ' ' << t.sorted[p];
    out << '\n';
  }
  for (int n = 1; n <= t.count; ++n) {
    out << "table_entry " << n << '\n';
    print_record(out, t.entries[n]);
  }
}

// The mixing settings and the table belong to one command.
struct FreshMixingState {
  // Resetting at both ends keeps settings and entries of an earlier command out of this one, and
  // this one's out of the next, on whichever path run returns.
  FreshMixingState() { reset(); }
  ~FreshMixingState() { reset(); }
  static void reset() {
    reset_nd_settings();
    reset_nd_table();
  }
};

// Keeps the library's messages (C stdio) and ours in order.
void sync(std::ostream& out) {
  // Both buffers must be emptied, since the stream and stdio may each hold text the other has to
  // follow.
  out.flush();
  std::fflush(stdout);
}

int run(const Command& self, const ParsedArgs& args, Io io) {
  const bool mu = args.has("--mu"), table = args.has("--table");
  const bool with_omega = args.has("--omega");
  const double omega = args.number("--omega");
  if (!args.dashes) return usage_error(self, "'--' must come before the materials", io);
  if (args.after_dashes.empty()) return usage_error(self, "no material given", io);
  // The words after "--" are SPECs, never options: one that looks like an option was meant
  // before "--".
  for (const std::string& word : args.after_dashes) {
    // A lone '-' passes this test and is left to parse_spec.
    if (word.size() > 1 && word[0] == '-') {
      return usage_error(self, "'" + word + "' is not a SPEC: options go before '--'", io);
    }
  }

  const DesignSession design(self, args.file, args.assignments, io);
  if (!design) return design.status();

  std::vector<MixSpec> specs(args.after_dashes.size());
  for (std::size_t k = 0; k < specs.size(); ++k) {
    std::string error;
    if (!parse_spec(args.after_dashes[k], design->materials, mu, specs[k], error))
      return usage_error(self, error, io);
  }

  // Declared after the design, so it is destroyed first and the last reset happens while the
  // design still exists.
  const FreshMixingState fresh;
  int status = kExitOk;
  for (const MixSpec& spec : specs) {
    // Synced before and after the 'spec' line, so that library messages about this SPEC appear
    // below its heading.
    sync(io.out);
    io.out << "spec " << spec.text << '\n';
    sync(io.out);
    // A new accumulator per SPEC, so nothing carries over from the one before.
    NdDataHolder acc(mu ? ND_MU : ND_EPS, 0.0);
    if (!mix(spec, acc.data)) {
      status = kExitFailure;
      // A failed SPEC gets no record, no permittivity and no table entry.
      continue;
    }
    print_record(io.out, acc.data);
    if (with_omega) {
      const std::complex<double> e = nddata_permittivity(acc.data, omega);
      io.out << "permittivity " << format_number(e.real(), 17) << ' ' << format_number(e.imag(), 17)
             << '\n';
    }
    if (table) {
      sync(io.out);
      const int n = add_to_table(spec, acc.data);
      if (n > 0) {
        io.out << "entry " << n << '\n';
      } else {
        status = kExitFailure;
      }
    }
  }
  // Printed even after failures, with the entries that did get in.
  if (table) print_table(io.out);
  return status;
}

}  // namespace

Command mix_command() {
  // Static, like the description, so both outlive this call whether the Command copies them or
  // refers to them.
  static const Syntax syntax{
      .options = {{"--mu", nullptr, "", "mix the permeability instead of the permittivity"},
                  {"--table", nullptr, "", "add each SPEC to the table of cell materials"},
                  {"--omega", nullptr, "W", "print the permittivity at angular frequency W",
                   ValueType::kNumber}},
      .forms = {"[DESIGN.ind] [NAME=VALUE ...] [--mu] [--table] [--omega] -- SPEC [SPEC ...]"},
      .max_positional = 1,
      .dashes = true,
  };
  static constexpr const char* description =
      "SPEC = MAT[*W][+MAT[*W]...] | =VALUE[,EXTRA[,FACTOR]]\n"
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
      "library prints them; the exit status is then 1.\n";
  return make_command("mix",
                      "mix materials into a cell material and fill the table of cell materials",
                      syntax, description, run);
}

}  // namespace dibx::cli
