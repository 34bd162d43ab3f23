// The compiled part of the Python package dataindexbx: the public C++ API bound with pybind11.
//
// Every call into the library holds one module-wide mutex and runs without the GIL; what it
// returns is converted once the GIL is back. Arrays are filled in place (no Python object per
// point). Messages of calls that did not fail become warnings of the package's category; the
// exception and warning classes are the package's own (defined in Python, handed over by
// _set_classes when the package is imported).
#include <pybind11/numpy.h>
#include <pybind11/pybind11.h>
// NumPy's C API, for the arrays made in bulk (after Python.h, which pybind11 includes).
#define NPY_NO_DEPRECATED_API NPY_1_7_API_VERSION
#include <numpy/arrayobject.h>

#include <array>
#include <complex>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "api/dataindexbx_api.h"
#include "runtime/file_io.h"

namespace py = pybind11;
using namespace pybind11::literals;
namespace dx = dataindexbx;

namespace {

// --- the package's classes and the library lock ---------------------------------------------

// Borrowed for the life of the process (never released: they outlive the module's own
// teardown). Until the package hands its classes over, the built-in ones stand in.
struct Classes {
  PyObject* error = PyExc_RuntimeError;
  PyObject* design_error = PyExc_RuntimeError;
  PyObject* warning = PyExc_UserWarning;
};

Classes& classes() {
  static Classes c;
  return c;
}

std::mutex& library_mutex() {
  static std::mutex m;
  return m;
}

// Text from the library as a Python str; bytes that are no UTF-8 are replaced, never fatal.
py::str text(const std::string& s) {
  PyObject* o = PyUnicode_DecodeUTF8(s.data(), static_cast<Py_ssize_t>(s.size()), "replace");
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// A path as the file system names it: str, bytes or os.PathLike.
std::string fs_path(py::handle path) {
  py::object p = py::reinterpret_steal<py::object>(PyOS_FSPath(path.ptr()));
  if (!p) throw py::error_already_set();
  std::string out;
  if (py::isinstance<py::bytes>(p)) {
    out = p.cast<std::string>();
  } else {
    py::object b = py::reinterpret_steal<py::object>(PyUnicode_EncodeFSDefault(p.ptr()));
    if (!b) throw py::error_already_set();
    out = b.cast<std::string>();
  }
  if (out.find('\0') != std::string::npos) throw py::value_error("embedded null byte in path");
  return out;
}

// The engine `file` shipped in this package (dataindexbx/engines/); the API takes its own lock
// around the library and none while the solver runs.
std::string packaged_engine(const char* file) {
  const py::object path = py::module_::import("os.path");
  const py::object here = path.attr("dirname")(py::module_::import("dataindexbx").attr("__file__"));
  return fs_path(path.attr("join")(here, "engines", file));
}

// A path back as str, decoded as os.fsdecode does.
py::str fs_text(const std::string& path) {
  PyObject* o = PyUnicode_DecodeFSDefaultAndSize(path.data(), static_cast<Py_ssize_t>(path.size()));
  if (!o) throw py::error_already_set();
  return py::reinterpret_steal<py::str>(o);
}

// Gives each message to warnings.warn with the package's category, attributed to the caller.
void warn(const dx::Messages& messages) {
  for (const std::string& m : messages) {
    if (PyErr_WarnEx(classes().warning, text(m).cast<std::string>().c_str(), 1) < 0)
      throw py::error_already_set();
  }
}

// Runs `work(Messages*)` under the library lock without the GIL, then turns its messages into
// warnings (also when it failed: they came before the failure).
template <class Work>
auto call(Work&& work) {
  dx::Messages messages;
  using Result = decltype(work(&messages));
  try {
    if constexpr (std::is_void_v<Result>) {
      {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(library_mutex());
        work(&messages);
      }
      warn(messages);
    } else {
      std::optional<Result> result;
      {
        py::gil_scoped_release release;
        std::lock_guard<std::mutex> lock(library_mutex());
        result.emplace(work(&messages));
      }
      warn(messages);
      return std::move(*result);
    }
  } catch (const dx::Error&) {
    warn(messages);
    throw;
  }
}

// Raises the package's DesignError with its file and line (None where unknown).
void raise_design_error(const dx::DesignError& e) {
  py::object file = e.file().empty() ? py::none() : py::object(fs_text(e.file()));
  py::object line = e.line() > 0 ? py::object(py::int_(e.line())) : py::none();
  py::object type = py::reinterpret_borrow<py::object>(classes().design_error);
  py::object error = type(text(e.what()), file, line);
  PyErr_SetObject(classes().design_error, error.ptr());
}

// --- arguments --------------------------------------------------------------------------------

// symbols: None, a mapping (or pairs) of name to a number or a text, applied in order.
dx::Assignments assignments(py::handle symbols) {
  dx::Assignments out;
  if (symbols.is_none()) return out;
  py::dict d = py::isinstance<py::dict>(symbols)
                   ? py::reinterpret_borrow<py::dict>(symbols)
                   : py::dict(py::reinterpret_borrow<py::object>(symbols));
  out.reserve(d.size());
  for (auto [key, value] : d) {
    if (!py::isinstance<py::str>(key)) throw py::type_error("symbol names must be str");
    std::string name = key.cast<std::string>();
    if (py::isinstance<py::str>(value)) {
      out.emplace_back(std::move(name), dx::SymbolValue(value.cast<std::string>()));
    } else if (PyNumber_Check(value.ptr()) && !py::isinstance<py::bytes>(value)) {
      const double v = PyFloat_AsDouble(value.ptr());
      if (v == -1.0 && PyErr_Occurred()) throw py::error_already_set();
      out.emplace_back(std::move(name), dx::SymbolValue(v));
    } else {
      throw py::type_error("symbol '" + name + "': a number or a text, not " +
                           std::string(Py_TYPE(value.ptr())->tp_name));
    }
  }
  return out;
}

// The assignments back as a dict (numbers as float, texts as str).
py::dict assignments_dict(const dx::Assignments& a) {
  py::dict d;
  for (const auto& [name, value] : a) {
    d[text(name)] =
        value.is_number ? py::object(py::float_(value.number)) : py::object(text(value.text));
  }
  return d;
}

// A window (xmin, xmax, zmin, zmax), or none.
std::optional<dx::Box> window(py::handle w) {
  if (w.is_none()) return std::nullopt;
  py::sequence s = py::reinterpret_borrow<py::sequence>(w);
  if (!py::isinstance<py::sequence>(w) || s.size() != 4)
    throw py::type_error("window must be (xmin, xmax, zmin, zmax)");
  dx::Box b;
  for (std::size_t i = 0; i < 4; ++i) b[i] = s[i].cast<double>();
  return b;
}

using DoubleArray = py::array_t<double, py::array::c_style | py::array::forcecast>;

// The numbers of a number or an array of numbers, with its shape.
std::vector<double> numbers(const DoubleArray& a) {
  return std::vector<double>(a.data(), a.data() + a.size());
}

std::vector<py::ssize_t> shape(const py::array& a) {
  return std::vector<py::ssize_t>(a.shape(), a.shape() + a.ndim());
}

// --- results ----------------------------------------------------------------------------------

static_assert(sizeof(dx::Outline::value_type) == 2 * sizeof(double));

// Moves `value` to the heap, owned by the returned capsule: arrays made over its memory with the
// capsule as their base keep it alive, and the last one to go frees it.
template <class T>
py::capsule owner(T&& value) {
  auto* held = new T(std::move(value));
  return py::capsule(held, [](void* p) { delete static_cast<T*>(p); });
}

// A float64 array of `rows` (by `columns`, when above 0) over `data` itself, kept alive by
// `base`: no copy (fresh memory costs a page fault per 4 KiB), and NumPy's own constructor
// (pybind11's costs more than an outline takes to compute).
py::object array_over(const double* data, std::size_t rows, int columns, py::handle base) {
  npy_intp dims[2] = {static_cast<npy_intp>(rows), columns};
  const int nd = columns > 0 ? 2 : 1;
  if (rows == 0) return py::reinterpret_steal<py::object>(PyArray_ZEROS(nd, dims, NPY_DOUBLE, 0));
  PyObject* a = PyArray_NewFromDescr(&PyArray_Type, PyArray_DescrFromType(NPY_DOUBLE), nd, dims,
                                     nullptr, const_cast<double*>(data), NPY_ARRAY_CARRAY, nullptr);
  if (!a) throw py::error_already_set();
  py::object array = py::reinterpret_steal<py::object>(a);
  if (PyArray_SetBaseObject(reinterpret_cast<PyArrayObject*>(a), base.inc_ref().ptr()) < 0)
    throw py::error_already_set();
  return array;
}

// An outline as a (k, 2) array of its points.
py::object outline_array(const dx::Outline& o, py::handle base) {
  return array_over(o.empty() ? nullptr : o.front().data(), o.size(), 2, base);
}

// Numbers as a 1-D array.
py::object vector_array(const std::vector<double>& v, py::handle base) {
  return array_over(v.data(), v.size(), 0, base);
}

py::tuple tuple_of(const std::array<double, 4>& b) {
  return py::make_tuple(b[0], b[1], b[2], b[3]);
}
py::tuple tuple_of(const std::array<double, 3>& p) { return py::make_tuple(p[0], p[1], p[2]); }

// One descriptor's fields, as `describe` gives them.
py::dict entry_dict(const dx::IndexEntry& e) {
  py::dict d;
  d["code"] = e.code;
  d["info"] = text(e.info);
  d["descriptor"] = text(e.descriptor);
  d["ft"] = e.ft;
  auto strings = [](const std::vector<std::string>& v) {
    py::list l;
    for (const std::string& s : v) l.append(text(s));
    return l;
  };
  d["message"] = text(e.message);
  d["ext"] = text(e.ext);
  d["fname"] = text(e.fname);
  d["comp"] = text(e.comp);
  d["idcode"] = text(e.idcode);
  d["prefix"] = text(e.prefix);
  d["cols"] = strings(e.cols);
  d["xnames"] = strings(e.xnames);
  d["wnames"] = strings(e.wnames);
  d["names_from_format"] = e.names_from_format;
  d["header"] = py::dict("skip"_a = e.skip_header, "data"_a = text(e.header_data));
  for (const auto& [key, value] : e.others) {
    py::str k = text(key);
    if (!d.contains(k)) d[k] = text(value);
  }
  return d;
}

// The probe columns the module returns, by name.
struct ProbeColumn {
  const char* name;
  double dx::ProbeRow::*field;
};
constexpr ProbeColumn kProbeColumns[] = {
    {"x", &dx::ProbeRow::x},           {"y", &dx::ProbeRow::y},
    {"angle", &dx::ProbeRow::angle},   {"width", &dx::ProbeRow::width},
    {"widfn", &dx::ProbeRow::widfn},   {"perp", &dx::ProbeRow::perp},
    {"height", &dx::ProbeRow::height}, {"delta", &dx::ProbeRow::delta},
    {"alpha", &dx::ProbeRow::alpha},
};

}  // namespace

PYBIND11_MODULE(_dataindexbx, m) {
  m.doc() = "The compiled part of dataindexbx (import dataindexbx instead).";
  if (_import_array() < 0) throw py::error_already_set();

  m.def("_set_classes", [](py::object error, py::object design_error, py::object warning) {
    // Kept for the life of the process (see Classes).
    classes().error = error.release().ptr();
    classes().design_error = design_error.release().ptr();
    classes().warning = warning.release().ptr();
  });

  py::register_exception_translator([](std::exception_ptr p) {
    try {
      if (p) std::rethrow_exception(p);
    } catch (const dx::DesignError& e) {
      raise_design_error(e);
    } catch (const dx::Error& e) {
      PyErr_SetObject(classes().error, text(e.what()).ptr());
    }
  });

  m.def("version", [] { return dx::version(); });

  m.def(
      "evaluate",
      [](const std::string& expression, py::handle symbols) {
        const dx::Assignments a = assignments(symbols);
        return call([&](dx::Messages* msg) { return dx::evaluate(expression, a, msg); });
      },
      "text"_a, "symbols"_a = py::none());

  m.def(
      "describe",
      [](py::handle prefix) {
        const std::string p = fs_path(prefix);
        const std::vector<dx::IndexEntry> entries =
            call([&](dx::Messages* msg) { return dx::describe(p, msg); });
        py::list out;
        for (const dx::IndexEntry& e : entries) out.append(entry_dict(e));
        return out;
      },
      "prefix"_a);

  m.def(
      "read_result",
      [](py::handle entry) {
        dx::IndexEntry e{};
        if (py::isinstance<py::str>(entry)) {
          e.descriptor = entry.cast<std::string>();
        } else if (py::isinstance<py::dict>(entry) &&
                   py::reinterpret_borrow<py::dict>(entry).contains("descriptor")) {
          e.descriptor = py::reinterpret_borrow<py::dict>(entry)["descriptor"].cast<std::string>();
        } else {
          throw py::type_error("read_result takes an entry of describe() or a descriptor text");
        }
        dx::ResultTable table = call([&](dx::Messages* msg) { return dx::read_result(e, msg); });
        py::capsule base = owner(std::move(table));
        const dx::ResultTable& t = *base.get_pointer<dx::ResultTable>();
        // One array per curve by its name; a name met again gets " (2)", " (3)"...
        py::dict curves;
        for (const dx::ResultCurve& c : t.curves) {
          py::str name = text(c.name);
          for (int k = 2; curves.contains(name); ++k)
            name = text(c.name + " (" + std::to_string(k) + ")");
          curves[name] = vector_array(c.values, base);
        }
        return py::dict("x_name"_a = text(t.x_name), "x"_a = vector_array(t.x, base),
                        "curves"_a = curves);
      },
      "entry"_a);

  py::class_<dx::Component>(m, "Component")
      .def_readonly("number", &dx::Component::number)
      .def_property_readonly("type", [](const dx::Component& c) { return text(c.type); })
      .def_property_readonly("name", [](const dx::Component& c) { return text(c.name); })
      .def_property_readonly("begin", [](const dx::Component& c) { return tuple_of(c.begin); })
      .def_property_readonly("end", [](const dx::Component& c) { return tuple_of(c.end); })
      .def_property_readonly("box", [](const dx::Component& c) { return tuple_of(c.box); })
      .def_readonly("layer", &dx::Component::layer)
      .def("__repr__", [](const dx::Component& c) {
        return py::str("<Component {} {}{}>")
            .format(c.number, text(c.type),
                    c.name.empty() ? py::str("") : py::str(" ") + text(c.name));
      });

  py::class_<dx::Design> design(m, "Design");
  design
      .def_static(
          "read",
          [](py::handle path, py::handle symbols) {
            const std::string p = fs_path(path);
            const dx::Assignments a = assignments(symbols);
            return call([&](dx::Messages* msg) { return dx::Design::read(p, a, msg); });
          },
          "path"_a, "symbols"_a = py::none())
      .def_static(
          "from_text",
          [](py::handle design_text, py::handle symbols, py::handle directory) {
            // bytes are taken as they are (a design file's own bytes), str as UTF-8.
            const std::string t = py::isinstance<py::bytes>(design_text)
                                      ? design_text.cast<std::string>()
                                      : py::cast<py::str>(design_text).cast<std::string>();
            const dx::Assignments a = assignments(symbols);
            const std::string dir = directory.is_none() ? std::string() : fs_path(directory);
            return call([&](dx::Messages* msg) { return dx::Design::from_text(t, a, dir, msg); });
          },
          "text"_a, "symbols"_a = py::none(), "directory"_a = py::none())
      .def_property_readonly("symbols",
                             [](const dx::Design& d) {
                               const auto s = call([&](dx::Messages*) { return d.symbols(); });
                               py::dict out;
                               for (const auto& [name, value] : s) out[text(name)] = value;
                               return out;
                             })
      .def(
          "evaluate",
          [](const dx::Design& d, const std::string& expression) {
            return call([&](dx::Messages* msg) { return d.evaluate(expression, msg); });
          },
          "text"_a)
      .def("__len__", [](const dx::Design& d) { return d.size(); })
      .def("__repr__",
           [](const dx::Design& d) {
             return py::str("<dataindexbx.Design with {} components>").format(d.size());
           })
      .def_property_readonly("components",
                             [](const dx::Design& d) {
                               auto c = call([&](dx::Messages*) { return d.components(); });
                               py::list out;
                               for (dx::Component& one : c) out.append(py::cast(std::move(one)));
                               return out;
                             })
      .def_property_readonly("extent",
                             [](const dx::Design& d) {
                               return tuple_of(call([&](dx::Messages*) { return d.extent(); }));
                             })
      .def(
          "outline",
          [](const dx::Design& d, int number, py::handle w) {
            const std::optional<dx::Box> box = window(w);
            dx::Outline o = call(
                [&](dx::Messages* msg) { return d.outline(number, box ? &*box : nullptr, msg); });
            py::capsule base = owner(std::move(o));
            return outline_array(*base.get_pointer<dx::Outline>(), base);
          },
          "n"_a, "window"_a = py::none())
      .def(
          "outlines",
          [](const dx::Design& d, py::handle w) {
            const std::optional<dx::Box> box = window(w);
            auto all =
                call([&](dx::Messages* msg) { return d.outlines(box ? &*box : nullptr, msg); });
            // Every array is a view into the one result, freed with the last of them.
            py::capsule base = owner(std::move(all));
            py::dict out;
            for (const auto& [number, o] : *base.get_pointer<std::map<int, dx::Outline>>()) {
              if (PyDict_SetItem(out.ptr(), py::int_(number).ptr(), outline_array(o, base).ptr()))
                throw py::error_already_set();
            }
            return out;
          },
          "window"_a = py::none())
      .def(
          "probe",
          [](const dx::Design& d, int number, const DoubleArray& z) {
            const std::vector<double> zs = numbers(z);
            const std::vector<dx::ProbeRow> rows =
                call([&](dx::Messages* msg) { return d.probe(number, zs, msg); });
            if (rows.size() != zs.size()) throw std::logic_error("probe: rows and z differ");
            py::dict out;
            for (const ProbeColumn& col : kProbeColumns) {
              py::array_t<double> a(shape(z));
              double* p = a.mutable_data();
              for (std::size_t i = 0; i < rows.size(); ++i) p[i] = rows[i].*col.field;
              out[col.name] = std::move(a);
            }
            return out;
          },
          "n"_a, "z"_a)
      .def(
          "write",
          [](const dx::Design& d, py::handle path) {
            const std::string p = fs_path(path);
            call([&](dx::Messages* msg) { d.write(p, msg); });
          },
          "path"_a)
      .def(
          "to_svg",
          [](const dx::Design& d, py::handle w, py::handle width) {
            dx::SvgOptions options;
            if (const std::optional<dx::Box> box = window(w)) {
              options.has_window = true;
              options.window = *box;
            }
            if (!width.is_none()) {
              options.width = width.cast<int>();
              if (options.width <= 0)
                throw py::value_error("width must be a positive number of pixels");
            }
            return text(call([&](dx::Messages* msg) { return d.to_svg(options, msg); }));
          },
          "window"_a = py::none(), "width"_a = py::none())
      // A design shows itself in a notebook.
      .def("_repr_svg_",
           [](const dx::Design& d) {
             return text(call([&](dx::Messages* msg) { return d.to_svg({}, msg); }));
           })
      .def(
          "write_gds",
          [](const dx::Design& d, py::handle path, double unit, double precision,
             const std::string& cell) {
            const std::string p = fs_path(path);
            const dx::GdsOptions options{unit, precision, cell};
            call([&](dx::Messages* msg) {
              const std::string bytes = d.to_gds(options, msg);
              std::string problem;
              if (!dibx::replace_file_atomically(p, bytes, &problem)) throw dx::Error(problem);
            });
          },
          "path"_a, "unit"_a = 1e-6, "precision"_a = 1e-9, "cell"_a = "TOP")
      .def("run_parameters",
           [](const dx::Design& d) {
             const auto params = call([&](dx::Messages* msg) { return d.run_parameters(msg); });
             py::dict out;
             for (const auto& [name, value] : params) out[text(name)] = value;
             return out;
           })
      .def(
          "memory_mb",
          [](const dx::Design& d, int nx, int ny, int nz) {
            return call([&](dx::Messages* msg) { return d.memory_mb(nx, ny, nz, msg); });
          },
          "nx"_a, "ny"_a, "nz"_a)
      .def(
          "launch_field",
          [](const dx::Design& d, const DoubleArray& x, double z) {
            const std::vector<double> xs = numbers(x);
            const std::vector<std::complex<double>> field =
                call([&](dx::Messages* msg) { return d.launch_field(xs, z, msg); });
            if (field.size() != xs.size()) throw std::logic_error("launch_field: sizes differ");
            py::array_t<std::complex<double>> out(shape(x));
            if (!field.empty())
              std::memcpy(out.mutable_data(), field.data(), field.size() * sizeof(field[0]));
            return out;
          },
          "x"_a, "z"_a = 0.0)
      .def(
          "build_index",
          [](const dx::Design& d, py::handle prefix, py::handle family) {
            const std::string p = fs_path(prefix);
            const std::string f = family.is_none() ? std::string() : family.cast<std::string>();
            return call([&](dx::Messages* msg) { return d.build_index(p, f, msg); });
          },
          "prefix"_a, "family"_a = py::none())
      .def(
          "bands",
          [](const dx::Design& d, py::handle prefix, py::object resolution) {
            dx::BandOptions o;
            if (!resolution.is_none()) o.resolution = resolution.cast<int>();
            o.engine = packaged_engine("bands.py");
            const std::string p = fs_path(prefix);
            dx::Messages messages;
            dx::BandRunResult r;
            try {
              py::gil_scoped_release release;
              r = d.bands(p, o, &messages);
            } catch (const dx::Error&) {
              warn(messages);
              throw;
            }
            warn(messages);
            py::list gaps;
            for (const dx::BandGap& g : r.gaps) {
              py::dict gap;
              gap["polarization"] = g.polarization;
              gap["parity"] = g.parity;
              gap["bands"] = py::make_tuple(g.low_band, g.low_band + 1);
              gap["low"] = g.low;
              gap["high"] = g.high;
              gap["ratio"] = g.ratio;
              gaps.append(gap);
            }
            py::list files;
            for (const std::string& f : r.files) files.append(fs_text(f));
            py::dict out;
            out["files"] = files;
            out["gaps"] = gaps;
            out["index"] = fs_text(r.index_path);
            out["unit"] = r.frequency_unit;
            return out;
          },
          "prefix"_a, "resolution"_a = py::none())
      .def(
          "fdtd",
          [](const dx::Design& d, py::handle prefix, py::object resolution) {
            dx::FdtdOptions o;
            if (!resolution.is_none()) o.resolution = resolution.cast<int>();
            o.engine = packaged_engine("fdtd.py");
            const std::string p = fs_path(prefix);
            dx::Messages messages;
            dx::FdtdRunResult r;
            try {
              py::gil_scoped_release release;
              r = d.fdtd(p, o, &messages);
            } catch (const dx::Error&) {
              warn(messages);
              throw;
            }
            warn(messages);
            py::list files;
            for (const std::string& f : r.files) files.append(fs_text(f));
            py::dict out;
            out["files"] = files;
            out["index"] = fs_text(r.index_path);
            out["cell"] = r.cell;
            return out;
          },
          "prefix"_a, "resolution"_a = py::none())
      .def(py::pickle(
          // What the design was made from: its text (bytes), assignments and directory.
          [](const dx::Design& d) {
            return py::make_tuple(py::bytes(d.text()), assignments_dict(d.assignments()),
                                  fs_text(d.directory()));
          },
          [](const py::tuple& state) {
            if (state.size() != 3) throw std::runtime_error("Design: a pickled state of 3 items");
            const std::string t = state[0].cast<std::string>();
            const dx::Assignments a = assignments(state[1]);
            const std::string dir = fs_path(state[2]);
            return call([&](dx::Messages* msg) { return dx::Design::from_text(t, a, dir, msg); });
          }));
  design.attr("__module__") = "dataindexbx";
  m.attr("Component").attr("__module__") = "dataindexbx";
}
