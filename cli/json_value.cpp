/*
 * Empties nested JSON arrays and objects depth first; scalars are left as they are.
 */
#include "cli/json_value.h"

namespace polytess::cli {

void dismantle(nlohmann::json& value) noexcept {
  if (value.is_array()) {
    auto& items = value.get_ref<nlohmann::json::array_t&>();
    while (!items.empty()) {
      // Taking the last element first means removal shifts nothing.
      dismantle(items.back());
      items.pop_back();
    }
  } else if (value.is_object()) {
    auto& members = value.get_ref<nlohmann::json::object_t&>();
    for (auto& member : members) dismantle(member.second);
    // Containers among the members are already empty here.
    members.clear();
  }
}

}  // namespace polytess::cli
