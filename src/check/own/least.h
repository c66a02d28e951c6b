// The ownership hooks the body driver calls, in the form they have until
// the channel analysis fills them in: they record nothing.
#pragma once

#include <string>

#include "check/checker.h"

namespace check::own {

void noteChanParam(checker& c, const std::string& name, const qv::Type* t);
void noteChanValue(checker& c, const std::string& name, const qv::Type* t);
void noteFinalMoves(checker& c);
void noteOpens(checker& c);
void noteGuardLive(checker& c);
void noteRetargets(checker& c);

}  // namespace check::own
