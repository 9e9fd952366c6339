/*
 * Sends GDAL's warnings and failures to the innermost scope open on the calling thread, or prints
 * them when there is none. Scopes form a stack through previous_, so they must close in the
 * reverse of their opening order, on the thread that opened them.
 */
#include "cli/gdal_messages.h"

#include <cpl_error.h>
#include <gdal.h>

#include <atomic>

#include "cli/inputs.h"

namespace polytess::cli {
namespace {

thread_local GdalMessageScope* current = nullptr;
std::atomic<bool> quiet_warnings{false};

// Quiet counts only without a scope: an open scope records warnings regardless, and its owner
// decides whether they are shown.
void CPL_STDCALL route_message(CPLErr level, CPLErrorNum, const char* message) {
  if (level != CE_Warning && level != CE_Failure && level != CE_Fatal) return;
  const std::string text = std::string("GDAL: ") + message;
  const bool warning = level == CE_Warning;
  if (current) {
    current->out().diagnostics.push_back(
        {warning ? Diagnostic::Level::warning : Diagnostic::Level::error,
         current->where() + ": " + text});
  } else if (!warning) {
    print_error(text);
  } else if (!quiet_warnings) {
    print_warning(text);
  }
}

}  // namespace

void use_gdal() {
  GDALAllRegister();
  CPLSetErrorHandler(route_message);
}

void set_gdal_quiet(bool quiet) { quiet_warnings = quiet; }

GdalMessageScope::GdalMessageScope(std::string where, ReadResult& out)
    : where_(std::move(where)), out_(&out), previous_(current) {
  current = this;
}

GdalMessageScope::~GdalMessageScope() { current = previous_; }

void GdalMessageScope::move_to(std::string where, ReadResult& out) {
  where_ = std::move(where);
  out_ = &out;
}

std::string last_gdal_message() { return CPLGetLastErrorMsg(); }

}  // namespace polytess::cli
