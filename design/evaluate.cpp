#include "design/evaluate.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "circuit/component.h"
#include "circuit/lifetime.h"
#include "circuit/limits.h"
#include "geometry/context.h"
#include "materials/material_list.h"
#include "runtime/error.h"
#include "symbols/evaluator.h"
#include "symbols/symtab.h"

namespace dibx {
namespace {

struct EntriesDeleter {
  void operator()(SymbolEntry* entries) const noexcept { symtab_free_entries(entries); }
};

struct LayoutState {
  Circuit* circuit = nullptr;
  std::unique_ptr<SymbolEntry, EntriesDeleter> entries;  // the evaluation table
  int capacity = 0;
  std::int32_t count = 0;
};

LayoutState& layout() noexcept {
  static LayoutState s;
  return s;
}

SymbolTable evaluation_table() noexcept {
  LayoutState& s = layout();
  return {&s.count, s.entries.get()};
}

// Fills the evaluation table with the circuit's symbols, expressions evaluated where they
// can be. False after reporting "out of memory.".
bool fill_evaluation_table(Circuit& circuit) {
  LayoutState& s = layout();
  if (!s.entries || s.capacity != max_symbols()) {
    s.entries.reset(symtab_alloc_entries());
    s.capacity = s.entries ? max_symbols() : 0;
    s.count = 0;
    if (!s.entries) {
      raise_error("out of memory.");
      return false;
    }
  }
  s.count = std::clamp(circuit.symbol_count, 0, s.capacity);
  if (s.count > 0) {
    std::memcpy(s.entries.get(), circuit.symbols, sizeof(SymbolEntry) * std::size_t(s.count));
  }
  for (int i = 0; i < s.count; ++i) {
    SymbolEntry& entry = s.entries.get()[i];
    if (entry.text[0] == '\0') continue;
    const double value = eval_expression(s.count, s.entries.get(), entry.text);
    if (eval_error() != kEvalOk) continue;
    entry.value = value;
    entry.text[0] = '\0';
  }
  return true;
}

void evaluate_params(std::initializer_list<Param*> params) {
  for (Param* p : params) evaluate_param(*p);
}

void visit_endpoint(EndPoint& end, const ParamVisitor& fn) {
  for (CoordRef* ref : {&end.x_ref, &end.y_ref, &end.z_ref}) {
    if (ref->kind != kCoordAbsolute) fn(ref->offset);
  }
  for (Param* p : {&end.delta, &end.alpha, &end.width, &end.height, &end.x, &end.y, &end.z,
                   &end.n2_index, &end.n2_alpha, &end.n2_scoef, &end.dsp_wref, &end.dsp_w0}) {
    fn(*p);
  }
}

void evaluate_tensor(IndexTensor& tensor) {
  for (int k = 0; k < 9; ++k) {
    evaluate_param(tensor.index[k]);
    evaluate_param(tensor.alpha[k]);
    tensor.evaluated[k] = {tensor.index[k].value, tensor.alpha[k].value};
  }
}

void evaluate_terms(DispersionTerm* terms, int count) {
  if (!terms) return;
  for (int i = 0; i < count; ++i) evaluate_params({&terms[i].delta, &terms[i].b, &terms[i].c});
}

void evaluate_medium(Medium& m) {
  evaluate_param(m.inf);
  evaluate_terms(m.dsp, m.num_dsp);
  evaluate_params({&m.chi2, &m.chi3, &m.chi3_scoef});
  evaluate_terms(m.nl3, m.num_nl3);
}

void evaluate_launch(LaunchField& l) {
  evaluate_params({&l.launch_background_index,
                   &l.launch_delta,
                   &l.launch_neff,
                   &l.launch_angle,
                   &l.launch_theta,
                   &l.launch_width,
                   &l.launch_height,
                   &l.launch_length,
                   &l.launch_position,
                   &l.launch_position_y,
                   &l.launch_position_z,
                   &l.launch_power,
                   &l.launch_phase,
                   &l.launch_polarizer_angle,
                   &l.launch_polarizer_azimuth,
                   &l.launch_polarizer_ellipticity,
                   &l.launch_polarizer_jm11r,
                   &l.launch_polarizer_jm11i,
                   &l.launch_polarizer_jm12r,
                   &l.launch_polarizer_jm12i,
                   &l.launch_polarizer_jm21r,
                   &l.launch_polarizer_jm21i,
                   &l.launch_polarizer_jm22r,
                   &l.launch_polarizer_jm22i,
                   &l.fdtd_currentdirection_x,
                   &l.fdtd_currentdirection_y,
                   &l.fdtd_currentdirection_z,
                   &l.fdtd_wavelength,
                   &l.fdtd_ramp_time,
                   &l.fdtd_ramp_off_time,
                   &l.fdtd_delay_time,
                   &l.fdtd_shutoff_time,
                   &l.fdtd_chirp_coef});
}

}  // namespace

void for_each_component_param(Component& c, const ParamVisitor& fn) {
  const int ends = std::clamp(c.endpoint_count, 0, 2);
  for (int e = 0; e < ends; ++e) visit_endpoint(c.endpoints[e], fn);
  const auto each = [&fn](std::initializer_list<Param*> params) {
    for (Param* p : params) fn(*p);
  };
  switch (c.type) {
    case kSegment: {
      SegmentPart& s = c.segment;
      if (s.position_taper == -1) each({&s.arc_radius, &s.arc_iangle, &s.arc_fangle});
      fn(s.euler_psi);
      break;
    }
    case kPolygon:
      each({&c.polygon.xscale, &c.polygon.zscale, &c.polygon.angle});
      break;
    case kLens:
      each({&c.lens.rfront, &c.lens.rback, &c.lens.tcenter, &c.lens.angle});
      break;
    case kMark:
      fn(c.mark.thickness);
      break;
    case kTimeMonitor:
    case kVacant: {
      TimeMonitorPart& t = c.time_monitor;
      each({&t.phi, &t.theta, &t.xsize, &t.ysize, &t.zsize, &t.length, &t.dx, &t.dy, &t.dz, &t.fmin,
            &t.fmax, &t.df});
      break;
    }
    default:
      break;
  }
  each({&c.background_index, &c.background_alpha, &c.simulated_bend_radius, &c.electrode_parameter,
        &c.sidewall_angle, &c.reference_angle});
}

void evaluate_param(Param& param) {
  if (param.text[0] == '\0') return;
  LayoutState& s = layout();
  param.value = eval_expression(s.count, s.entries.get(), param.text);
  if (eval_error() != kEvalOk) raise_error("invalid expression: %s.", param.text);
}

void circuit_evaluate(Circuit& circuit) {
  set_grating_switch(symtab_get_int_or(circuit_symbols(circuit), "disable_grating_tapers", 0));
  if (!fill_evaluation_table(circuit)) return;

  for (int i = 1; i <= circuit.component_count; ++i) {
    Component* c = circuit_component(&circuit, i);
    if (!c) break;
    symtab_set_value(evaluation_table(), "$id", i);
    for_each_component_param(*c, evaluate_param);
  }

  const int tensors = std::min(circuit.index_tensor_count, capacity_limits().max_index_tensors + 1);
  for (int t = 0; t < tensors; ++t) evaluate_tensor(circuit.index_tensors[t]);

  for (int t = 0; t < circuit.layer_table_count; ++t) {
    LayerTable& table = circuit.layer_tables[t];
    const int layers = std::min(table.layer_count, capacity_limits().max_layers);
    for (int k = 1; k <= layers; ++k) {
      Layer& layer = table.layers[k];
      evaluate_params({&layer.height, &layer.index, &layer.alpha});
    }
  }

  const int monitors = std::min(circuit.monitor_count, capacity_limits().max_monitors);
  for (int m = 1; m <= monitors; ++m) {
    Monitor& mon = circuit.monitors[m];
    evaluate_params({&mon.monitor_background_index, &mon.monitor_delta, &mon.monitor_neff,
                     &mon.monitor_width, &mon.monitor_height, &mon.monitor_position_y});
  }
  const int launches = std::min(circuit.launch_count, capacity_limits().max_launch_fields);
  for (int l = 1; l <= launches; ++l) evaluate_launch(circuit.launch_fields[l]);

  const int materials = material_list_count(circuit.materials);
  for (int k = 1; k <= materials; ++k) {
    Material& material = *material_list_get(circuit.materials, k);
    evaluate_medium(material.eps);
    evaluate_medium(material.mu);
    if (!medium_to_nddata(material.eps, material.eps_data)) return;
    if (!medium_to_nddata(material.mu, material.mu_data)) return;
  }
}

Circuit* layout_circuit() noexcept { return layout().circuit; }

void set_layout_circuit(Circuit* circuit) noexcept {
  // A freed design must not stay the layout circuit.
  static const bool hooked = add_circuit_release_hook([](const Circuit* released) noexcept {
    if (layout().circuit == released) layout().circuit = nullptr;
  });
  (void)hooked;
  layout().circuit = circuit;
}

int grating_taper_switch() noexcept { return grating_switch(); }

void set_grating_taper_switch(int value) noexcept { set_grating_switch(value); }

void reset_layout_state() noexcept {
  layout() = LayoutState{};
  set_grating_switch(0);
}

}  // namespace dibx
