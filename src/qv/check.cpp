#include "qv/check.h"

namespace qv {

bool IsExported(std::string_view name) {
  return !name.empty() && name[0] >= 'A' && name[0] <= 'Z';
}

msg::Err Check(const std::vector<File*>& files) { return checkPkg(files, nullptr); }

msg::Err CheckImports(const std::vector<File*>& files, const ImportContext& ctx) {
  return checkPkg(files, &ctx);
}

// Placeholder package driver until the checker lands: accepts every package
// and attaches no warning.
msg::Err checkPkg(const std::vector<File*>&, const ImportContext*) { return nullptr; }

}  // namespace qv
