/*
 * Changes to the table replace or drop whole entries and never edit a shared one.
 */
#include "check/cand_table.h"

namespace check {

void candTable::insert_or_assign(const std::string& k, ptrCands v) {
  if (const ptrCands* now = get(k); now != nullptr && *now == v) return;
  t_[k] = cell{std::make_shared<const ptrCands>(std::move(v))};
}

void candTable::eraseUnder(std::string_view prefix) {
  std::vector<std::string> keys;
  // Keys are gathered first, as erasing would disturb the running walk.
  eachUnder(prefix, [&](const std::string& k, const ptrCands&) { keys.push_back(k); });
  for (const std::string& k : keys) t_.erase(k);
}

}  // namespace check
