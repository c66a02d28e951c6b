#include "check/cond.h"

#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "check/body.h"
#include "check/errors.h"
#include "check/flow.h"
#include "check/loop_fix.h"
#include "check/places.h"
#include "check/own/ownership.h"
#include "check/own/retarget_join.h"
#include "check/preds.h"
#include "check/short_circuit.h"

namespace check {

namespace {

void cut(checker& c, std::vector<qv::Stmt*>& dead) {
  if (dead.empty()) return;
  c.warn(stmtPos(dead.front()), "code non exécuté");
  dead.clear();
}

}  // namespace

namespace {

// The places of the outer variables the then branch can change: the else
// branch starts from those before the if, not from what the then branch
// left (a pointer the then branch pointed at the caller's storage has not
// held it on the else path), and behind the if each holds the worse.
class armPlaces {
 public:
  void save(const checker& c, const std::vector<qv::Stmt*>& then) {
    on_ = touchedNames(c, then, names_);
    if (!on_) return;
    for (const std::string& n : names_) before_.emplace(n, at(c, n));
  }
  void rewind(checker& c) {
    if (!on_) return;
    for (const std::string& n : names_) {
      then_.emplace(n, at(c, n));
      put(c, n, before_[n]);
    }
  }
  void join(checker& c, bool thenEnds, bool elseEnds) {
    if (!on_ || thenEnds) return;
    for (const std::string& n : names_) {
      const std::optional<place>& t = then_[n];
      const std::optional<place> e = at(c, n);
      if (elseEnds || !e) {
        put(c, n, elseEnds ? t : (t ? t : e));
      } else if (t) {
        put(c, n, worse(c, *t, *e));
      }
    }
  }

 private:
  static std::optional<place> at(const checker& c, const std::string& n) {
    auto p = c.st.places.find(n);
    return p == c.st.places.end() ? std::nullopt : std::optional<place>(p->second);
  }
  static void put(checker& c, const std::string& n, const std::optional<place>& p) {
    if (p) {
      c.st.places[n] = *p;
    } else {
      c.st.places.erase(n);
    }
  }
  // The arena that dies first; else the caller's storage, with the owners
  // of both.
  static place worse(const checker& c, const place& a, const place& b) {
    if (a.life > 0 || b.life > 0) {
      if (a.life <= 0) return b;
      if (b.life <= 0) return a;
      return lifeDepthOf(c, a.life) >= lifeDepthOf(c, b.life) ? a : b;
    }
    if (a.life != -1) return b;
    if (b.life != -1) return a;
    place out = a;
    out.more |= withoutOwner(b.more | ownerBit(b.aref), a.aref);
    return out;
  }

  bool on_ = false;
  std::set<std::string> names_;
  std::map<std::string, std::optional<place>> before_, then_;
};

// The error variables known to hold an error: the one the condition tests
// against nil holds one in the arm that rules nil out; behind the if, a
// variable still holds one only when it did before and neither arm
// assigned it.
class failedArms {
 public:
  failedArms(const checker& c, const qv::Expr* cond) : test_(errTestOf(c, cond)), before_(c.st.failedErrs) {}
  void enter(checker& c, bool then) {
    c.st.failedErrs = before_;
    if (!test_.name.empty() && test_.inThen == then) c.st.failedErrs.insert(test_.name);
  }
  void leave(const checker& c) {
    for (auto it = before_.begin(); it != before_.end();) {
      it = c.st.failedErrs.contains(*it) ? std::next(it) : before_.erase(it);
    }
  }
  void join(checker& c) { c.st.failedErrs = before_; }
  const std::string& tested() const { return test_.name; }

 private:
  errTest test_;
  strSet before_;
};

}  // namespace

bool cond(checker& c, qv::IfStmt* s) {
  qv::Expr* x = s->Cond;
  shortArms arms(c, x);
  const val v = exprOrPair(c, x);
  arms.checked();
  if (v.ok && v.pair) {
    c.error(s->Pos, "or return attendu");
  } else if (v.ok && !isBool(v.t)) {
    c.error(s->Pos, "if attend un booléen");
  }

  // A literal condition: only the branch it takes is checked, on the flow
  // state as it stands; the other is cut.
  if (const constResult k = constBool(x); k.ok && v.ok) {
    if (k.value) {
      blockResult then = inBlock(c, s->Then);
      s->Then = std::move(then.kept);
      cut(c, s->Else);
      return then.terminates;
    }
    cut(c, s->Then);
    if (s->Else.empty()) return false;
    blockResult other = inBlock(c, s->Else);
    s->Else = std::move(other.kept);
    return other.terminates;
  }

  // Each branch runs on its own copy of the flow tables; the copies are
  // merged into new tables behind the statement. The storage groups are
  // not copied: their table logs what the branches change.
  const flowTables pre = saveFlow(c);
  const storageTable::mark stor = c.st.storageOf.open();
  armPlaces places;
  if (!s->Else.empty()) places.save(c, s->Then);
  failedArms errs(c, x);
  // Behind the branches it is not known which call an error variable
  // holds; a test of it right behind its call was taken by the condition
  // (each arm goes on from the exits its test leaves).
  c.st.errPending.clear();
  arms.enter(true);
  errs.enter(c, true);
  blockResult then = inBlock(c, s->Then);
  s->Then = std::move(then.kept);
  errs.leave(c);
  const flowTables thenFlow = takeFlow(c, pre);
  if (s->Else.empty()) {
    errs.join(c);
    if (arms.apart()) {
      const skipStates skipped{arms.falseGuard(), arms.falseStamp()};
      installFlow(c, joinOneArm(pre, thenFlow, then.terminates, &skipped));
    } else {
      installFlow(c, joinOneArm(pre, thenFlow, then.terminates));
    }
    c.st.storageOf.closeOne(stor, then.terminates);
    own::keepArmRetargets(c, pre.retargets, thenFlow.retargets);
    c.st.errPending.clear();
    return false;
  }
  putFlow(c, pre);
  places.rewind(c);
  const storageTable::arm thenStor = c.st.storageOf.rewind(stor);
  arms.enter(false);
  errs.enter(c, false);
  blockResult other = inBlock(c, s->Else);
  s->Else = std::move(other.kept);
  errs.leave(c);
  errs.join(c);
  places.join(c, then.terminates, other.terminates);
  const flowTables elseFlow = takeFlow(c, pre);
  installFlow(c, joinTwoArms(pre, thenFlow, elseFlow, then.terminates, other.terminates));
  c.st.storageOf.closeTwo(stor, thenStor, then.terminates, other.terminates);
  c.st.errPending.clear();
  // Arms that re-pointed nothing have no fresh re-pointing to keep.
  if (!sameRetargets(thenFlow.retargets, pre.retargets) || !sameRetargets(elseFlow.retargets, pre.retargets)) {
    own::keepJoinRetargets(c, pre.retargets, thenFlow.retargets, elseFlow.retargets);
  }
  return then.terminates && other.terminates;
}

constResult constBool(const qv::Expr* x) {
  const auto* b = qv::dyn<const qv::BoolLit>(x);
  if (b == nullptr) return {};
  return {b->Val, true};
}

blockResult inBlock(checker& c, const std::vector<qv::Stmt*>& list) { return blockStmts(c, list, true); }

}  // namespace check
