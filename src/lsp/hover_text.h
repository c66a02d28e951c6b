// The one-line signature texts that hover shows for each kind of
// declaration, and the texts of written types they are made of.
#pragma once

#include <string>

#include "qv/ast.h"

namespace lsp {

// Appenders: each writes one declaration's text at the end of `out`.
void writeFnSig(std::string& out, const qv::Fn& f);
void writeStructSig(std::string& out, const qv::Struct& s);
void writeIfaceSig(std::string& out, const qv::Iface& i);
// An interface method as written in its interface: "name(params) result".
void writeMethodSig(std::string& out, const qv::Sig& m);
void writeParamSig(std::string& out, const qv::Param& p);
void writeFieldSig(std::string& out, const qv::Field& f);
void writeLetSig(std::string& out, const qv::Let& l);

// A written type as source text; none gives "".
std::string typeName(const qv::Type* t);
// Parameters as "name type" (or the type alone when unnamed), joined by ", ".
std::string paramList(const std::vector<qv::Param>& params);
// A result: the type, "T, error" for a value-and-error pair, "error" for a
// pair without a value type; "" for no result.
std::string resultType(const qv::Type* result, bool err);
// The type a local shows: its checked type, else what its value names.
std::string letType(const qv::Let& l);

}  // namespace lsp
