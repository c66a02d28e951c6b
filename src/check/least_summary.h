// The path, binding and escape operations that the sink and return-summary
// code reaches, in the form they have until the receiver paths, pointer
// bindings, element slots and escape checks fill them in: each answers
// "nothing known" and records nothing.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "check/expr.h"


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
