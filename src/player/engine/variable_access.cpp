/*
 * Joins commands to the variable store. Names pass through normalize_name, and each store goes
 * through set_variable, which writes the trace entry and then calls store_set.
 */
#include "player/engine/variable_access.h"

#include <algorithm>

#include "player/engine/script_text.h"
#include "player/engine/trace.h"

namespace glint::player {

std::string get_variable(const Player& player, std::string_view name) {
  return std::string(store_get(player.variables, normalize_name(name)));
}

void set_variable(Player& player, std::string_view name, std::string_view value) {
  const std::string key = normalize_name(name);
  // The entry records the attempt even when store_set refuses it for lack of space, because its
  // result is ignored.
  if (tracing(player)) {
    std::string entry = "  ***";
    entry += key;
    entry += "=\"";
    entry += value;
    entry += '"';
    trace(player, entry);
  }
  store_set(player.variables, key, value);
}

void store_number(Player& player, std::string_view name, int64_t value) {
  // Example: 3000000000 is stored as "2147483647".
  set_variable(player, name,
               int32_to_text(int32_t(std::clamp<int64_t>(value, INT32_MIN, INT32_MAX))));
}

}  // namespace glint::player
