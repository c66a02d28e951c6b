#include "check/call_cycles.h"

#include <algorithm>
#include <unordered_map>

namespace check {

bool stale(const pkgTables& t, const qv::Fn* fn) {
  const pkgTables::bodyLog* log = t.logOf(fn);
  if (log == nullptr) return false;
  // A body that read its own summary (a call to itself) reads its last
  // complete one, so it is stale when its check changed that.
  for (const auto& [callee, version] : log->reads) {
    if (callee == fn ? log->moved : t.versionOf(callee) != version) return true;
  }
  return false;
}

namespace {

// The strongly connected parts of the read graph: each node's part, and
// the nodes in the order their walk finished (callees before callers, but
// for the call that closes a cycle). Walked with an explicit stack, so a
// chain of calls as long as the package is no deeper than one frame.
struct partsResult {
  std::vector<int> part;
  std::vector<int> finished;
};

partsResult parts(const std::vector<std::vector<int>>& out) {
  const int n = static_cast<int>(out.size());
  partsResult r;
  r.part.assign(n, -1);
  std::vector<int> index(n, -1), low(n, 0), stack;
  std::vector<char> onStack(n, 0);
  struct frame {
    int v;
    std::size_t next;
  };
  std::vector<frame> frames;
  int seen = 0, made = 0;
  auto enter = [&](int v) {
    index[v] = low[v] = seen++;
    stack.push_back(v);
    onStack[v] = 1;
    frames.push_back({v, 0});
  };
  for (int s = 0; s < n; ++s) {
    if (index[s] >= 0) continue;
    enter(s);
    while (!frames.empty()) {
      const int v = frames.back().v;
      if (frames.back().next < out[v].size()) {
        const int w = out[v][frames.back().next++];
        if (index[w] < 0) {
          enter(w);
        } else if (onStack[w] != 0) {
          low[v] = std::min(low[v], index[w]);
        }
        continue;
      }
      frames.pop_back();
      r.finished.push_back(v);
      if (!frames.empty()) low[frames.back().v] = std::min(low[frames.back().v], low[v]);
      if (low[v] != index[v]) continue;
      int w = -1;
      do {
        w = stack.back();
        stack.pop_back();
        onStack[w] = 0;
        r.part[w] = made;
      } while (w != v);
      ++made;
    }
  }
  return r;
}

}  // namespace

void openCycles(pkgTables& t, const std::vector<qv::File*>& files) {
  t.cycleOf.clear();
  t.cycles.clear();
  std::vector<qv::Fn*> fns;
  std::unordered_map<const qv::Fn*, int> at;  // only searched
  bool any = false;
  for (qv::File* f : files) {
    for (qv::Fn* fn : f->Decls) {
      if (fn->Extern || fn->Template || !canonical(t, fn) || t.logOf(fn) == nullptr) continue;
      if (at.emplace(fn, static_cast<int>(fns.size())).second) fns.push_back(fn);
      any = any || stale(t, fn);
    }
  }
  if (!any) return;
  std::vector<std::vector<int>> out(fns.size());
  for (std::size_t i = 0; i < fns.size(); ++i) {
    for (const auto& read : t.logOf(fns[i])->reads) {
      auto it = at.find(read.first);
      if (it != at.end() && it->second != static_cast<int>(i)) out[i].push_back(it->second);
    }
  }
  const partsResult r = parts(out);
  std::vector<int> size(fns.size(), 0), cycle(fns.size(), -1);
  std::vector<char> due(fns.size(), 0);
  for (std::size_t i = 0; i < fns.size(); ++i) {
    ++size[r.part[i]];
    if (stale(t, fns[i])) due[r.part[i]] = 1;
  }
  for (const int v : r.finished) {
    const int p = r.part[v];
    if (size[p] < 2 || due[p] == 0) continue;
    if (cycle[p] < 0) {
      cycle[p] = static_cast<int>(t.cycles.size());
      t.cycles.emplace_back();
    }
    t.cycles[cycle[p]].push_back(fns[v]);
    t.cycleOf.emplace(fns[v], cycle[p]);
  }
}

}  // namespace check
