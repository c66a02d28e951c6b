// The flat index of the name tables: after any run of puts and takes it
// finds exactly the keys a plain map holds, through growth and through
// takes that move later entries back over the hole.
#include <map>
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "check/view_index.h"

namespace {

TEST(ViewIndex, AgreesWithAMapThroughPutsAndTakes) {
  // The keys live apart from the index, as a table's nodes hold them.
  std::vector<std::string> keys;
  for (int i = 0; i < 300; ++i) keys.push_back("v" + std::to_string(i) + (i % 4 == 0 ? ".f[]" : ""));
  check::viewIndex<const std::string*> index;
  std::map<std::string, const std::string*> want;
  std::mt19937 rng(7);
  for (int step = 0; step < 20000; ++step) {
    const std::string& k = keys[rng() % keys.size()];
    if (rng() % 3 == 0) {
      index.erase(k);
      want.erase(k);
    } else if (!want.contains(k)) {
      index.insert(k, &k);
      want[k] = &k;
    }
    if (step % 97 == 0) {
      ASSERT_EQ(index.size(), want.size());
      for (const std::string& q : keys) {
        auto w = want.find(q);
        ASSERT_EQ(index.find(q), w == want.end() ? nullptr : w->second) << q << " at step " << step;
      }
    }
  }
  // Taken down to nothing, and filled again after.
  for (const auto& [k, p] : want) index.erase(k);
  EXPECT_TRUE(index.empty());
  EXPECT_EQ(index.find(keys[1]), nullptr);
  index.insert(keys[1], &keys[1]);
  EXPECT_EQ(index.find(keys[1]), &keys[1]);
}

}  // namespace
