// Where channels came from: the parameter slots behind the channels a body
// holds, copied through stores and calls, and the guard return summary
// built from them.
#pragma once

#include <set>
#include <string>
#include <vector>

#include "check/checker.h"
#include "check/expr.h"
#include "check/names.h"

namespace check::own {

std::vector<chanOrigin> chanOrigins(checker& c, const qv::Expr* x);
// The origins, with the parameter slot path itself is reached through
// added when it is not there yet.
std::vector<chanOrigin> withUnmovedCarrier(checker& c, const std::string& path, std::vector<chanOrigin> origins);
std::vector<chanOrigin> originAt(const checker& c, const std::string& path);
std::vector<chanOrigin> fieldOrigins(checker& c, const std::string& path);

// The callee, receiver and arguments of a call whose callee returns
// channels of its parameters.
struct guardCall {
  qv::Fn* fn = nullptr;
  qv::Expr* recv = nullptr;
  std::vector<qv::Expr*> args;
  bool found = false;
};
guardCall callGuard(checker& c, const qv::Expr* x);
guardCall ifaceMethGuard(checker& c, const qv::MethCall* m);
std::vector<chanOrigin> retargetGuards(checker& c, const qv::Fn* fn, const qv::Expr* recv,
                                       const std::vector<qv::Expr*>& args);

void rememberChan(checker& c, const qv::Expr* target, const qv::Expr* src);
// The same for the slot at path.
void rememberChanAt(checker& c, const std::string& path, const qv::Expr* src);
// Copies the origins of every channel field of a struct value from src to
// dst.
void publishFields(checker& c, const std::string& dst, const std::string& src, const typ& t);

// A returned channel: its origins, and whether it may be empty.
void noteGuardReturn(checker& c, const qv::Expr* x);
void noteRetEmpty(checker& c, const qv::Expr* x);
// End of body: the returned channels' parameter slots into RetGuards.
void noteGuardLive(checker& c);

}  // namespace check::own
