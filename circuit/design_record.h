// The design record shared with hosts.
//
// A host's design begins with its symbol table: the symbol count and the entry array. Every
// record here is a plain standard-layout struct whose field order and widths hosts rely on:
// integers are 32-bit, reals are doubles, texts are fixed NUL-terminated char arrays.
// Components, pathways, monitors and launch fields are numbered from 1 (slot 0 unused); layer
// tables, layer tapers and index tensors from 0; user tapers and profiles from 1 in files and
// kept at index number-1. The circuit owns everything it points to; only the lifetime
// functions (circuit/lifetime.h) allocate and release those pointers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "symbols/code_values.h"
#include "symbols/symbol_record.h"

namespace dibx {

struct UserData;       // a loaded user data file
struct MaterialList;   // the design's dispersive and nonlinear materials
struct PolygonInfo;    // outline data derived from a polygon's points
struct TextBlockList;  // named free texts (circuit/text_blocks.h)
struct Circuit;

// A parameter field: an empty text means `value` is the number; otherwise the text is an
// expression over the circuit's symbols, evaluated into `value` by layout resolution.
using Param = SymbolRecord;

// Component kinds (Component::type): X(enumerator, block command, value), the one list from
// which the enumerators and the names (component_type_name) derive.
#define DIBX_COMPONENT_TYPES(X)                \
  X(kSegment, "segment", 1)                    \
  X(kPolygon, "polygon", 2)                    \
  X(kLens, "lens", 3)                          \
  X(kMark, "mark", 4)                          \
  X(kTimeMonitor, "time_monitor", 5)           \
  X(kSimulationRegion, "simulation_region", 6) \
  X(kCircuitReference, "circuit_reference", 7) \
  X(kVacant, "vacant", 8)
#define DIBX_COMPONENT_ENUMERATOR(enumerator, name, value) enumerator = value,
enum ComponentType : std::int32_t { DIBX_COMPONENT_TYPES(DIBX_COMPONENT_ENUMERATOR) };
#undef DIBX_COMPONENT_ENUMERATOR

// CoordRef::kind.
enum CoordKind : std::int32_t { kCoordAbsolute = 0, kCoordRelative = 1, kCoordAngle = 2 };

// Index of the begin and end point in Component::endpoints (and CoordRef::end).
inline constexpr int kBegin = 0;
inline constexpr int kEnd = 1;

// Placement of one coordinate of an end point.
struct CoordRef {
  std::int32_t resolved;   // 1 once layout resolution has fixed the coordinate
  std::int32_t kind;       // CoordKind; kCoordAngle only for x and z
  std::int32_t component;  // referenced component number (kind 1)
  std::int32_t end;        // kBegin or kEnd of the referenced component
  Param offset;            // offset (kind 1) or angle in degrees (kind 2)
};

// The begin or end of a component.
struct EndPoint {
  Param delta;  // index difference
  Param alpha;  // loss
  Param width;
  Param height;
  Param x;
  Param y;
  Param z;
  Param n2_index;
  Param n2_alpha;
  Param n2_scoef;
  Param dsp_wref;
  Param dsp_w0;
  CoordRef x_ref;
  CoordRef y_ref;
  CoordRef z_ref;
  std::int32_t layer_table;
  std::int32_t mat_index;  // 1-based position in the material list, 0 = none
  char mat_name[80];
};

// One (x, z) point of a polygon outline.
struct PointXZ {
  double x;
  double z;
};

// Polygon fields; also carried by segments drawn as polygon outlines.
struct PolygonPart {
  Param xscale;
  Param zscale;
  Param angle;  // degrees
  std::int32_t count;
  PointXZ* points;  // `count` points, owned (alloc_points / free_points)
  // Outline cache derived from the points; never copied, rebuilt on demand.
  PointXZ* outline_points;
  PolygonInfo* outline_info;
};

struct SegmentPart {
  std::int32_t orientation;  // non-zero: converted to a polygon outline
  std::int32_t position_taper;
  std::int32_t index_taper;
  std::int32_t width_taper;
  std::int32_t height_taper;
  std::int32_t position_y_taper;
  std::int32_t layer_taper;
  std::int32_t arc_type;
  Param arc_radius;
  Param arc_iangle;  // degrees
  Param arc_fangle;  // degrees
  double arc_center_x;
  double arc_center_z;
  std::int32_t extended;
  Param euler_psi;      // degrees
  PolygonPart outline;  // meaningful once the outline points are built
};

struct LensPart {
  std::int32_t shape;  // LENS_CYLINDRICAL 0, LENS_SPHERICAL 1
  Param rfront;
  Param rback;
  Param tcenter;
  Param angle;  // degrees
  std::int32_t iscircle;
};

struct MarkPart {
  std::int32_t type;  // 0 none, 1 MARK_CROSS
  Param thickness;
};

// An FDTD time monitor; its position is the begin point, its width and height are
// begin.width and begin.height.
struct TimeMonitorPart {
  std::int32_t type;  // TIMEMON_*
  std::int32_t timeaverage;
  std::int32_t complexmonitor;
  std::int32_t fieldcomponent;
  std::int32_t monitoroutputmask;
  std::int32_t monitoroutputformat;  // OUTPUT_*
  std::int32_t fieldoutputmask;
  std::int32_t fieldoutputformat;
  std::int32_t frequencyanalysis;  // TIMEMON_FA_*
  std::int32_t forcefft;
  Param phi;    // degrees
  Param theta;  // degrees
  Param xsize;
  Param ysize;
  Param zsize;
  Param length;
  Param dx;
  Param dy;
  Param dz;
  Param fmin;
  Param fmax;
  Param df;
  char monitor_file[256];
  char monitor_file_minor[256];
  char monitor_file_ex[256];
  char monitor_file_ey[256];
  char monitor_file_hx[256];
  char monitor_file_hy[256];
  std::int32_t overlap_type;
};

// A symbol table owned by a component (simulation regions, circuit references).
struct LocalSymbolTable {
  std::int32_t capacity;  // max_symbols() at creation
  std::int32_t count;
  SymbolEntry* entries;
};

struct RegionPart {
  LocalSymbolTable* local_symbols;
};

struct ReferencePart {
  char indfile[256];
  LocalSymbolTable* local_symbols;
  Circuit* loaded;  // the referenced design once read, owned
};

// One element of the layout: the common part, the two end points and the part chosen by
// `type`.
struct Component {
  std::int32_t selected;  // transient, used while references are merged
  std::int32_t type;      // ComponentType
  std::int32_t profile_type;
  std::int32_t structure;
  std::int32_t combine_mode;
  std::int32_t width_measure;
  std::int32_t priority;
  std::int32_t color;  // -1 not set, -2 COLOR_NONE
  std::int32_t mask_layer;
  std::int32_t simulated_bend;
  std::int32_t electrode_type;
  std::int32_t delta_tensor;  // negative: none
  std::int32_t endpoint_count;
  Param background_index;
  Param background_alpha;
  Param simulated_bend_radius;
  Param electrode_parameter;
  Param sidewall_angle;   // degrees
  Param reference_angle;  // degrees
  EndPoint endpoints[2];  // kBegin, kEnd
  union {
    SegmentPart segment;
    PolygonPart polygon;
    LensPart lens;
    MarkPart mark;
    TimeMonitorPart time_monitor;
    RegionPart region;
    ReferencePart reference;
  };
  char comp_name[256];
  char comment[256];
  char tags[256];
};

// Slot table of component pointers; slots[i] is component i for 1 <= i <= component_count.
// A new table has no slots and capacity -1; it grows in blocks of 32 components.
struct ComponentTable {
  Component** slots;
  std::int32_t capacity;
};

// The ordered component numbers of one propagation path (entries 1..count).
inline constexpr int kPathwayComponents = 200;
struct Pathway {
  std::int32_t count;
  std::int32_t reserved;
  std::int32_t components[kPathwayComponents];
};

// A beam-propagation monitor attached to a pathway.
struct Monitor {
  std::int32_t pathway;
  std::int32_t monitor_type;  // MONITOR_*
  std::int32_t monitor_tilt;
  std::int32_t monitor_mode;
  std::int32_t monitor_mode_radial;
  std::int32_t monitor_polarization;
  std::int32_t monitor_component;  // COMPONENT_*
  std::int32_t monitor_normalization;
  std::int32_t monitor_shape;
  Param monitor_background_index;
  Param monitor_delta;
  Param monitor_neff;
  Param monitor_width;
  Param monitor_height;
  Param monitor_position_y;
  char monitor_layers[16];
  char monitor_file[256];
  char monitor_file_minor[256];
  UserData* data[4];  // loaded mode data, owned
};

struct LaunchField {
  std::int32_t launch_pathway;
  std::int32_t launch_type;  // LAUNCH_*
  std::int32_t launch_tilt;
  char launch_mode[16];
  char launch_mode_radial[16];
  std::int32_t launch_random_set;
  std::int32_t launch_polarization;
  std::int32_t launch_normalization;
  std::int32_t launch_align_file;
  Param launch_background_index;
  Param launch_delta;
  Param launch_neff;
  Param launch_angle;
  Param launch_theta;
  Param launch_width;
  Param launch_height;
  Param launch_length;
  Param launch_position;
  Param launch_position_y;
  Param launch_position_z;
  Param launch_power;
  Param launch_phase;
  char launch_file[256];
  char launch_file_minor[256];
  std::int32_t launch_polarizer;
  std::int32_t launch_polarizer_mode;
  Param launch_polarizer_angle;
  Param launch_polarizer_azimuth;
  Param launch_polarizer_ellipticity;
  Param launch_polarizer_jm11r;
  Param launch_polarizer_jm11i;
  Param launch_polarizer_jm12r;
  Param launch_polarizer_jm12i;
  Param launch_polarizer_jm21r;
  Param launch_polarizer_jm21i;
  Param launch_polarizer_jm22r;
  Param launch_polarizer_jm22i;
  std::int32_t fdtd_excitation_type;
  std::int32_t fdtd_excitation_spatial;
  std::int32_t fdtd_currentdirection_auto;
  Param fdtd_currentdirection_x;
  Param fdtd_currentdirection_y;
  Param fdtd_currentdirection_z;
  std::int32_t fdtd_excitation_direction;
  std::int32_t fdtd_launch_pwx;
  Param fdtd_wavelength;
  Param fdtd_ramp_time;
  Param fdtd_ramp_off_time;
  Param fdtd_delay_time;
  Param fdtd_shutoff_time;
  Param fdtd_chirp_coef;
};

// One layer of a layer table (or layer taper, whose index and alpha texts name tapers).
struct Layer {
  Param height;
  Param index;
  Param alpha;
  std::int32_t tensor;
};

// Layers 1..layer_count of a `max_layers + 1` slot array (slot 0 unused).
struct LayerTable {
  std::int32_t layer_count;
  Layer* layers;
};

struct ElectrodeLayer {
  Param height;
  Param epsx;
  Param epsy;
  Param rx;
  Param ry;
  Param n0;
};

// Layers 0..count-1.
inline constexpr int kElectrodeLayers = 11;
struct ElectrodeLayerTable {
  std::int32_t count;
  ElectrodeLayer layers[kElectrodeLayers];
};

// An anisotropic index; elements in the order xx, xy, xz, yx, yy, yz, zx, zy, zz.
struct IndexTensor {
  struct Evaluated {
    double index;
    double alpha;
  } evaluated[9];
  Param index[9];
  Param alpha[9];
};

// A user taper or user profile (UF_NONE 0 = undefined).
struct UserFunction {
  std::int32_t type;
  std::int32_t nx;
  std::int32_t ny;
  std::int32_t nz;
  double xmin;
  double xmax;
  double ymin;
  double ymax;
  double zmin;
  double zmax;
  Param xpoints;
  Param ypoints;
  Param zpoints;
  char source[260];  // data file name or expression text
  std::int32_t gr_profile_type;
  std::int32_t gr_apodization_type;
  std::int32_t gr_chirp_type;
  Param gr_phase;
  Param gr_period;
  Param gr_duty;
  Param gr_bias;
  Param gr_apodization_coef;
  Param gr_chirp_coef;
};

// A parameter scan; it exists when `variable` is not null. The texts are owned heap strings
// (set_string in runtime/strings.h), null when absent.
struct ScanInfo {
  char* variable;
  char* scanprefix;
  char* metaprefix;
  char* precmd;
  char* postcmd;
  std::int32_t reserved;
  double start;
  double finish;
  double increment;
};

struct Circuit {
  std::int32_t symbol_count;  // symbols in use
  SymbolEntry* symbols;       // max_symbols() rows, sorted by name
  std::int32_t component_count;
  ComponentTable* components;
  std::int32_t pathway_count;
  Pathway* pathways;  // max_pathways + 1, 1-based
  std::int32_t monitor_count;
  Monitor* monitors;  // max_monitors + 1, 1-based
  std::int32_t launch_count;
  LaunchField* launch_fields;  // max_launch_fields + 1, 1-based
  std::int32_t layer_table_count;
  LayerTable* layer_tables;  // max_layer_tables, 0-based
  std::int32_t layer_taper_count;
  LayerTable* layer_tapers;  // max_layer_tables, 0-based
  std::int32_t index_tensor_count;
  IndexTensor* index_tensors;             // max_index_tensors + 1, 0-based
  ElectrodeLayerTable* electrode_layers;  // or null
  MaterialList* materials;                // or null
  UserFunction* user_tapers;              // max_user_functions; taper n at n-1
  UserFunction* user_profiles;            // max_user_functions; profile n at n-1
  UserData** user_taper_data;             // max_user_functions pointers, null until loaded
  UserData** user_profile_data;
  ScanInfo scan_info[2];
  TextBlockList* text_blocks;  // or null
};

static_assert(offsetof(Circuit, symbol_count) == kDesignSymbolCountOffset);
static_assert(offsetof(Circuit, symbols) == kDesignSymbolsOffset);
static_assert(std::is_standard_layout_v<Circuit> && std::is_trivially_copyable_v<Circuit>);
static_assert(std::is_standard_layout_v<Component> && std::is_trivially_copyable_v<Component>);

// The symbol table of a design.
inline SymbolTable circuit_symbols(Circuit& circuit) noexcept {
  return {&circuit.symbol_count, circuit.symbols};
}

// The table view of a component's own symbols.
inline SymbolTable local_symbols(LocalSymbolTable& table) noexcept {
  return {&table.count, table.entries};
}

}  // namespace dibx
