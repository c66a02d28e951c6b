#include "check/own/least.h"

namespace check::own {

void noteChanParam(checker&, const std::string&, const qv::Type*) {}
void noteChanValue(checker&, const std::string&, const qv::Type*) {}
void noteFinalMoves(checker&) {}
void noteOpens(checker&) {}
void noteGuardLive(checker&) {}
void noteRetargets(checker&) {}

}  // namespace check::own
