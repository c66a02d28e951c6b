// The path, binding and escape operations that the sink and return-summary
// code reaches, in the form they have until the receiver paths, pointer
// bindings, element slots and escape checks fill them in: each answers
// "nothing known" and records nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "check/expr.h"

namespace check {

// Receiver paths.
bool fromMe(const checker& c, const qv::Expr* x);
std::optional<std::string> recvField(const checker& c, const qv::Expr* x);
struct addrSplit {
  qv::Expr* base = nullptr;
  std::string path;
  bool crossed = false;
};
addrSplit addrBase(qv::Expr* x);
void noteReturnBind(checker& c, const std::string& name);
bool noteReturnField(checker& c, qv::Expr* x);
bool noteIndexReturn(checker& c, qv::Expr* x);

// Pointer bindings: the argument or receiver a call's pointer result
// points into, and a field of an expression as a new selection.
qv::Expr* returnedSrc(checker& c, qv::Expr* call);
qv::Expr* fieldExpr(checker& c, qv::Expr* x, const std::string& path);


}  // namespace check

namespace check::own {

// The callee and argument (or receiver) a call returns a copy of.
struct copiedFrom {
  qv::Fn* fn = nullptr;
  qv::Expr* x = nullptr;
};
std::optional<copiedFrom> valueResult(checker& c, const qv::Expr* x);
// The pointer fields under a path that reach a channel.
void eachPtrField(checker& c, const std::string& path, const std::string& base, const typ& t,
                  const std::function<void(const std::string&, const std::string&)>& step);
// A path cut at its first "." or "[": the head and what follows it.
struct headRest {
  std::string head;
  std::string rest;
};
headRest splitHead(const std::string& path);

}  // namespace check::own
