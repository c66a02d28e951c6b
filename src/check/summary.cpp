#include "check/summary.h"

#include <algorithm>

#include "check/own/cands.h"
#include "check/own/ownership.h"
#include "check/own/paths.h"
#include "check/own/retarget.h"
#include "check/paths.h"
#include "check/preds.h"
#include "check/ptr_binds.h"
#include "check/own/ret_cands.h"
#include "check/own/slots.h"

namespace check {

namespace {

const qv::Name* nameOf(const qv::Expr* x) { return qv::dyn<const qv::Name>(x); }

bool isRecvName(const qv::Fn* f, const qv::Expr* x) {
  const qv::Name* n = nameOf(x);
  return n != nullptr && f->Recv != nullptr && n->Name == f->Recv->Name;
}

qv::Expr* dropAddr(qv::Expr* x) {
  if (auto* a = qv::dyn<qv::Addr>(x)) return a->X;
  return x;
}

template <class M>
const typename M::mapped_type* entry(const M& m, const std::string& k) {
  auto it = m.find(k);
  return it != m.end() ? &it->second : nullptr;
}

// What the last-return fields would be had only note run on them: they
// are cleared, note runs, and they are put back, so that another return
// source is worked out as the last one is.
template <class F>
qv::RetSrc alone(checker& c, qv::Fn* f, F note) {
  qv::Summary& s = f->sum(c.arena);
  const qv::RetSrc kept{s.RetEscapes, s.RetRecv, s.RetSelf, s.RetCopy, s.RetPath, s.RetParam};
  s.RetEscapes = s.RetRecv = s.RetSelf = s.RetCopy = false;
  s.RetPath.clear();
  s.RetParam = -1;
  note();
  qv::Summary& t = f->sum(c.arena);
  qv::RetSrc r{t.RetEscapes, t.RetRecv, t.RetSelf, t.RetCopy, t.RetPath, t.RetParam};
  t.RetEscapes = kept.Escapes;
  t.RetRecv = kept.Recv;
  t.RetSelf = kept.Self;
  t.RetCopy = kept.Copy;
  t.RetPath = kept.Path;
  t.RetParam = kept.Param;
  return r;
}

}  // namespace

void noteReturn(checker& c, qv::Expr* x, const val& v) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || (!v.t.ptr && !refers(c, v.t))) return;
  qv::Summary& s = f->sum(c.arena);
  s.RetEscapes = s.RetRecv = s.RetSelf = false;
  s.RetPath.clear();
  s.RetParam = -1;
  if (v.aref == -2 || fromMe(c, x)) f->sum(c.arena).RetRecv = true;
  if (isRecvName(f, x)) {
    f->sum(c.arena).RetSelf = true;
  } else if (v.t.ptr) {
    if (const fieldAt p = recvField(c, x); p.ok) {
      f->sum(c.arena).RetSelf = true;
      f->sum(c.arena).RetPath = p.path;
    } else if (const qv::Name* n = nameOf(x)) {
      noteReturnBind(c, n->Name);
      if (f->sum().RetPath.empty() && !f->sum().RetSelf) noteIndexReturn(c, x);
    } else if (!noteReturnField(c, x)) {
      noteReturnCall(c, x, 0);
    }
  }
  if (v.life == -1) {
    f->sum(c.arena).RetEscapes = true;
    if (f->sum().RetParam < 0) f->sum(c.arena).RetParam = v.aref;
  }
  const typ& t = v.t;
  if (!t.ptr && !f->sum().RetCopy && f->sum().RetPath.empty() && t.named() && !t.iface &&
      c.pkg.structs.contains(t.name)) {
    if (f->sum().RetParam < 0) {
      noteValueReturn(c, x, t);
    } else {
      noteReturnedPath(c, x);
      if (const qv::Name* n = nameOf(x); n != nullptr && f->sum().RetPath.empty()) {
        const int* k = entry(c.st.valueParam, n->Name);
        const std::string* p = entry(c.st.valuePath, n->Name);
        if (k != nullptr && *k == f->sum().RetParam && p != nullptr && !p->empty()) f->sum(c.arena).RetPath = *p;
      }
    }
    noteValueOthers(c, x, t);
  }
  if (!t.ptr && f->sum().RetPath.empty() && (t.elem || t.key)) noteIndexReturn(c, x);
  // A slice or map read from a field of the receiver shares that field's
  // elements: the path says which field.
  if (!t.ptr && (t.elem || t.key) && f->sum().RetRecv && !f->sum().RetSelf && !f->sum().RetCopy &&
      f->sum().RetParam < 0 && f->sum().RetPath.empty()) {
    if (const fieldAt p = recvField(c, x); p.ok) f->sum(c.arena).RetPath = p.path;
  }
  noteRetSrcs(c, f, v);
}

void noteRetFields(checker& c, qv::Expr* x, const typ& t) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  // A struct another call builds is bound under a scratch name first, as a
  // declaration of it would be.
  const std::string scratch = "~retf";
  const bool built = qv::isa<qv::Call>(x) || qv::isa<qv::MethCall>(x);
  if (built) bindRetFields(c, scratch, x, qv::exprPos(x));
  const slot at = built ? slot{scratch, true} : own::guardPath(c, x);
  if (!at.ok || at.path.empty()) return;
  std::vector<qv::RetField>& out = f->sum(c.arena).RetFields;
  // One field's slot: what its pointer designates, when that is the
  // pointee of a pointer parameter or of the receiver.
  auto add = [&](const std::string& field, const std::string& target) {
    const auto [head, rest] = own::splitHead(target);
    const own::paramAt p = own::paramSlot(c, head);
    if (!p) return;
    qv::RetField r{field, p.index, rest};
    auto it = std::lower_bound(out.begin(), out.end(), r);
    if (it == out.end() || !(*it == r)) out.insert(it, std::move(r));
  };
  // Not known which slot: it may be that rest below any pointer parameter
  // or the receiver.
  auto addEvery = [&](const std::string& field, const std::string& rest) {
    if (f->Recv != nullptr) add(field, own::joinSlot(f->Recv->Name, rest));
    for (const qv::Param& p : f->Params) add(field, own::joinSlot(p.Name, rest));
  };
  // The slot target, and every slot it may designate through pointers
  // with candidates.
  auto addSlot = [&](const std::string& field, const std::string& target) {
    add(field, target);
    const own::candSlots cs = own::slotsOf(c, target);
    for (const std::string& k : cs.paths) add(field, k);
    if (cs.wide) addEvery(field, own::splitHead(target).second);
  };
  // Every pointer field: the mutable-pointer rule counts pointers to any
  // variable, the channel analysis those that reach a channel.
  const std::string marker = "~";
  own::eachAnyPtrField(c, marker, at.path, t, [&](const std::string& d, const std::string& src) {
    if (d.size() <= marker.size() + 1) return;
    const std::string field = d.substr(marker.size() + 1);
    if (auto b = c.st.binds.find(src); b != c.st.binds.end()) {
      // A channel parameter's own binding (chanBorrow) names the parameter.
      if (!b->second.slot.empty()) addSlot(field, b->second.slot);
      return;
    }
    // A field that may point at any of several slots: each one that is a
    // parameter's is a source; at any slot, every parameter's is.
    if (const ptrCands* cs = c.st.cands.get(src); cs != nullptr) {
      const std::vector<std::string> list = cs->slots;
      if (cs->wide) addEvery(field, "");
      for (const std::string& k : list) addSlot(field, k);
    }
  });
  if (!built) return;
  own::eachAnyPtrField(c, marker, scratch, t, [&c](const std::string&, const std::string& src) {
    c.st.binds.erase(src);
    own::dropCands(c, src);
  });
}

void addRetSrc(qv::Arena& a, qv::Fn* f, const qv::RetSrc& r) {
  qv::Summary& s = f->sum(a);
  if (s.RetWide) return;
  for (const qv::RetSrc& have : s.RetSrcs) {
    if (have == r) return;
  }
  if (s.RetSrcs.size() >= qv::Summary::kRetSrcs) {
    s.RetWide = true;
    s.RetSrcs.clear();
    return;
  }
  s.RetSrcs.push_back(r);
}

void noteRetSrcs(checker& c, qv::Fn* f, const val& v) {
  const qv::Summary& s = f->sum();
  addRetSrc(c.arena, f, qv::RetSrc{s.RetEscapes, s.RetRecv, s.RetSelf, s.RetCopy, s.RetPath, s.RetParam});
  // The value may also live in the storage of other owners than the one
  // the fields name: each is a source of its own.
  std::uint64_t owners = v.more;
  if (v.life == -1 && v.aref != s.RetParam) owners |= ownerBit(v.aref);
  if (owners == 0) return;
  eachOwner(owners, static_cast<int>(f->Params.size()), f->Recv != nullptr, [&c, f](int k) {
    qv::RetSrc r;
    r.Owner = true;
    if (k == -2) {
      r.Recv = true;
    } else {
      r.Escapes = true;
      r.Param = k;
    }
    addRetSrc(c.arena, f, r);
  });
}

void noteValueReturn(checker& c, qv::Expr* x, const typ& t) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  if (const qv::Name* n = nameOf(x)) {
    if (const int i = paramIndex(c, n->Name); i >= 0 && paramStill(c, n->Name, t)) {
      f->sum(c.arena).RetParam = i;
      return;
    }
    if (const int* k = entry(c.st.valueParam, n->Name)) {
      if (*k < 0) {
        f->sum(c.arena).RetCopy = true;
      } else {
        f->sum(c.arena).RetParam = *k;
      }
      if (const std::string* p = entry(c.st.valuePath, n->Name); p != nullptr && !p->empty()) {
        f->sum(c.arena).RetPath = *p;
      }
      return;
    }
  }
  if (f->Recv != nullptr && f->Recv->Type != nullptr && paramStill(c, f->Recv->Name, t)) {
    const bool ptr = f->Recv->Type->Ptr;
    if (!ptr && isRecvName(f, x)) {
      f->sum(c.arena).RetCopy = true;
      return;
    }
    if (const auto* d = qv::dyn<const qv::Deref>(x); ptr && d != nullptr && isRecvName(f, d->X)) {
      f->sum(c.arena).RetCopy = true;
      return;
    }
  }
  if (std::optional<own::copiedFrom> from = own::valueResult(c, x)) {
    qv::Expr* e = from->x;
    while (auto* a = qv::dyn<qv::Addr>(e)) e = a->X;
    if (const qv::Name* n = nameOf(e)) {
      const std::string name = n->Name;
      if (const int i = paramIndex(c, name); i >= 0 && paramStill(c, name, t)) {
        f->sum(c.arena).RetParam = i;
        return;
      }
      if (const int* k = entry(c.st.valueParam, name); k != nullptr && *k >= 0) {
        f->sum(c.arena).RetParam = *k;
        if (const std::string* p = entry(c.st.valuePath, name); p != nullptr && !p->empty()) {
          f->sum(c.arena).RetPath = *p;
        }
        return;
      }
    }
  }
  noteReturnedPath(c, x);
}

void noteValueOthers(checker& c, qv::Expr* x, const typ& t) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr) return;
  // A returned call copying from several places: what its callee's other
  // returns copy are sources of this return too.
  const std::vector<std::string> srcs = own::copySources(c, x);
  for (std::size_t i = 1; i < srcs.size(); ++i) {
    const std::string& p = srcs[i];
    qv::RetSrc r = alone(c, f, [&] {
      if (const int k = paramIndex(c, p); k >= 0) {
        if (paramStill(c, p, t)) f->sum(c.arena).RetParam = k;
      } else if (const int* v = entry(c.st.valueParam, p)) {
        if (*v < 0) {
          f->sum(c.arena).RetCopy = true;
        } else {
          f->sum(c.arena).RetParam = *v;
        }
        if (const std::string* q = entry(c.st.valuePath, p); q != nullptr && !q->empty()) {
          f->sum(c.arena).RetPath = *q;
        }
      } else if (f->Recv != nullptr && f->Recv->Name == p) {
        if (paramStill(c, p, t)) f->sum(c.arena).RetCopy = true;
      } else {
        noteReturnedSlot(c, p);
      }
    });
    if (r.Copy || r.Param >= 0) addRetSrc(c.arena, f, r);
  }
}

void noteReturnedPath(checker& c, qv::Expr* x) {
  const slot s = own::guardPath(c, x);
  if (s.ok) noteReturnedSlot(c, s.path);
}

void noteReturnedSlot(checker& c, const std::string& path) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || !f->sum().RetPath.empty()) return;
  std::pair<std::string, std::string> hr = own::splitHead(path);
  if (hr.second.empty()) return;
  if (const std::string* p = entry(c.st.valuePath, hr.first); p != nullptr && !p->empty()) {
    hr.second = hr.second[0] == '[' ? *p + hr.second : *p + "." + hr.second;
  }
  if (const int* k = entry(c.st.valueParam, hr.first)) {
    if (*k < 0) {
      f->sum(c.arena).RetCopy = true;
    } else if (f->sum().RetParam < 0) {
      f->sum(c.arena).RetParam = *k;
    }
    f->sum(c.arena).RetPath = hr.second;
    return;
  }
  if (f->Recv != nullptr && f->Recv->Name == hr.first) {
    f->sum(c.arena).RetCopy = true;
    f->sum(c.arena).RetPath = hr.second;
    return;
  }
  if (const int i = paramIndex(c, hr.first); i >= 0) {
    if (f->sum().RetParam < 0) f->sum(c.arena).RetParam = i;
    f->sum(c.arena).RetPath = hr.second;
  }
}

bool paramStill(checker& c, const std::string& name, const typ& t) {
  bool still = true;
  own::eachPtrField(c, name, name, t, [&c, &still](const std::string& p, const std::string&) {
    if (c.st.retargets.contains(p)) still = false;
    if (const int* n = entry(c.st.reseats, p); n != nullptr && *n > 0) still = false;
  });
  return still;
}

namespace {

// Calls followed through return summaries, shared by one return's whole
// expression so that nested calls with several returns each stay linear.
constexpr int retFollowBudget = 64;

void noteReturnCallIn(checker& c, qv::Expr* x, int depth, int& budget);

// The last-return fields returning source s (a caller-side expression a
// returned call's result designates) gives.
void noteReturnSrc(checker& c, qv::Expr* s, int depth, int& budget) {
  qv::Fn* f = c.st.curFn;
  s = dropAddr(s);
  if (isRecvName(f, s)) {
    f->sum(c.arena).RetSelf = true;
    return;
  }
  if (const fieldAt p = recvField(c, s); p.ok) {
    f->sum(c.arena).RetSelf = true;
    f->sum(c.arena).RetPath = p.path;
    return;
  }
  if (const qv::Name* n = nameOf(s)) {
    noteReturnBind(c, n->Name);
    if (f->sum().RetPath.empty() && !f->sum().RetSelf) noteIndexReturn(c, s);
    return;
  }
  if (!noteReturnField(c, s)) noteReturnCallIn(c, s, depth + 1, budget);
}

void noteReturnCallIn(checker& c, qv::Expr* x, int depth, int& budget) {
  qv::Fn* f = c.st.curFn;
  if (f == nullptr || depth > 8) return;
  const baseAt split = addrBase(dropAddr(x));
  qv::Expr* call = split.crossed ? split.base : dropAddr(x);
  const std::vector<qv::Expr*> srcs = returnedSrcs(c, call);
  if (srcs.empty()) return;
  auto at = [&](qv::Expr* s) { return split.crossed ? fieldExpr(c.arena, s, split.path) : s; };
  // The callee's other returns are sources of this return too: each is
  // worked out as the last one is, into a return source of its own.
  std::vector<qv::RetSrc> others;
  for (std::size_t i = 1; i < srcs.size(); ++i) {
    if (--budget < 0) {
      f->sum(c.arena).RetWide = true;
      f->sum(c.arena).RetSrcs.clear();
      break;
    }
    qv::RetSrc r = alone(c, f, [&] { noteReturnSrc(c, at(srcs[i]), depth, budget); });
    r.Escapes = r.Param >= 0;
    if (r.Self || r.Param >= 0) others.push_back(std::move(r));
  }
  noteReturnSrc(c, at(srcs[0]), depth, budget);
  for (const qv::RetSrc& r : others) addRetSrc(c.arena, f, r);
}

}  // namespace

void noteReturnCall(checker& c, qv::Expr* x, int depth) {
  int budget = retFollowBudget;
  noteReturnCallIn(c, x, depth, budget);
}

}  // namespace check
