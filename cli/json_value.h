// Freeing JSON values without asking for memory. The library's destructor
// gathers a value's children into a stack as large as its largest array;
// when memory has run out, the very case in which values are being unwound,
// that throws from a destructor and ends the process.
#pragma once

#include <nlohmann/json.hpp>

namespace polytess::cli {

// Empties `value` from the leaves up, so that no destructor of the library
// has more than an empty array or object to free. Allocates nothing; recurses
// as deep as the value is nested.
void dismantle(nlohmann::json& value) noexcept;

// Dismantles a value when it goes out of scope; declared after the value, it
// runs before the value's own destructor.
class DismantleOnExit {
 public:
  explicit DismantleOnExit(nlohmann::json& value) : value_(value) {}
  ~DismantleOnExit() { dismantle(value_); }
  DismantleOnExit(const DismantleOnExit&) = delete;
  DismantleOnExit& operator=(const DismantleOnExit&) = delete;

 private:
  nlohmann::json& value_;
};

}  // namespace polytess::cli
