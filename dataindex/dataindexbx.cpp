/*
 * Exposes the index builders and descriptor writers to the host as C functions. Each export only
 * forwards its arguments, inside a lambda run by guarded, which turns an exception into a log
 * line. The exports return nothing, so a caller gets no direct sign of a failure.
 */
#include "dataindex/dataindexbx.h"

#include <exception>

#include "dataindex/band_descriptors.h"
#include "dataindex/band_index.h"
#include "dataindex/qscout_green.h"
#include "dataindex/serate_index.h"
#include "runtime/error.h"

namespace {

// Logging may itself throw, and guarded calls this from its handlers while being noexcept; an
// exception leaving here would end the process through std::terminate.
void log_failure(const char* name, const char* what) noexcept {
  try {
    dibx::log_printf("\nInternal Error: %s failed: %s\n", name, what);
  } catch (...) {
  }
}

// Runs one export's work; nothing escapes to the host.
template <class Work>
void guarded(const char* name, Work&& work) noexcept {
  try {
    work();
  } catch (const std::exception& e) {
    log_failure(name, e.what());
  } catch (...) {
    // A thrown value not derived from std::exception has no what(), hence the fixed text.
    log_failure(name, "unexpected exception");
  }
}

}  // namespace

extern "C" {

void CreateDataIndexUser(dibx::Circuit* design, const char* prefix) noexcept {
  guarded("CreateDataIndexUser", [&] { dibx::build_band_index(design, prefix); });
}

// The design argument is accepted but not used; the index is built from the prefix alone.
void CreateDataIndexUser_QScout(dibx::Circuit*, const char* prefix) noexcept {
  guarded("CreateDataIndexUser_QScout", [&] { dibx::build_qscout_index(prefix); });
}

void CreateDataIndexUser_KTSponEmisRate(dibx::Circuit* design, const char* prefix) noexcept {
  guarded("CreateDataIndexUser_KTSponEmisRate", [&] { dibx::build_serate_index(design, prefix); });
}

void CreateDataIndexUser_KTGreen(dibx::Circuit*, const char* prefix) noexcept {
  guarded("CreateDataIndexUser_KTGreen", [&] { dibx::build_green_index(prefix); });
}

void add_index_user(int code, const char* prefix, const char* info, char* out,
                    int outsize) noexcept {
  // If the work throws, out holds only what had been written by then.
  guarded("add_index_user", [&] { dibx::band_descriptor(code, prefix, info, out, outsize); });
}

void add_index_user_qscout(int code, const char* prefix, const char* info, char* out,
                           int outsize) noexcept {
  guarded("add_index_user_qscout",
          [&] { dibx::qscout_descriptor(code, prefix, info, out, outsize); });
}

void add_index_user_kt_spon_emis_rate(int code, const char* prefix, const char* info, char* out,
                                      int outsize) noexcept {
  guarded("add_index_user_kt_spon_emis_rate",
          [&] { dibx::serate_descriptor(code, prefix, info, out, outsize); });
}
}
