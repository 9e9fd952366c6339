// GDAL's messages through tess's own: while a scope is open on a thread,
// they become diagnostics naming its place; without one they are printed.
#pragma once

#include <string>

#include "cli/readers.h"

namespace polytess::cli {

// Registers GDAL's drivers and routes its messages; call once, first.
void use_gdal();

// Warnings GDAL prints outside any scope are dropped when quiet.
void set_gdal_quiet(bool quiet);

class GdalMessageScope {
 public:
  // GDAL's messages on this thread go to `out`, prefixed with `where`.
  GdalMessageScope(std::string where, ReadResult& out);
  ~GdalMessageScope();
  GdalMessageScope(const GdalMessageScope&) = delete;
  GdalMessageScope& operator=(const GdalMessageScope&) = delete;

  void move_to(std::string where, ReadResult& out);
  const std::string& where() const { return where_; }
  ReadResult& out() const { return *out_; }

 private:
  std::string where_;
  ReadResult* out_;
  GdalMessageScope* previous_;
};

// What GDAL said last on this thread, or empty.
std::string last_gdal_message();

}  // namespace polytess::cli
