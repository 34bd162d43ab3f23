// The plug-in's seven exports, as hosts find them by name.
//
// Index builders record which result files a run wrote in a data index bound to the run's
// output prefix. Descriptor producers write one descriptor line for a recorded entry into the
// caller's buffer (at most outsize bytes, terminator included). None of them reports a result
// and none lets an exception escape.
#pragma once

#define DATAINDEXBX_EXPORT __attribute__((visibility("default")))

namespace dibx {
struct Circuit;
}

extern "C" {

// Band structure: makes `design` current and records gaps, bands and measurements.
DATAINDEXBX_EXPORT void CreateDataIndexUser(dibx::Circuit* design, const char* prefix) noexcept;
// Q-factor scan: one entry, code 2801; `design` is ignored and may be null.
DATAINDEXBX_EXPORT void CreateDataIndexUser_QScout(dibx::Circuit* design,
                                                   const char* prefix) noexcept;
// Spontaneous-emission rate: current and power spectra of the design's time monitors.
DATAINDEXBX_EXPORT void CreateDataIndexUser_KTSponEmisRate(dibx::Circuit* design,
                                                           const char* prefix) noexcept;
// Green function: an index bound to the prefix, without entries; `design` is ignored.
DATAINDEXBX_EXPORT void CreateDataIndexUser_KTGreen(dibx::Circuit* design,
                                                    const char* prefix) noexcept;

DATAINDEXBX_EXPORT void add_index_user(int code, const char* prefix, const char* info, char* out,
                                       int outsize) noexcept;
DATAINDEXBX_EXPORT void add_index_user_qscout(int code, const char* prefix, const char* info,
                                              char* out, int outsize) noexcept;
DATAINDEXBX_EXPORT void add_index_user_kt_spon_emis_rate(int code, const char* prefix,
                                                         const char* info, char* out,
                                                         int outsize) noexcept;
}
