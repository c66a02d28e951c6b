// Set-up of mimalloc, linked into the programs that use it. Address space
// reserved at start-up lets a large block that is freed and taken again
// (the token list of a large text, lexed on every request) come back from
// mimalloc's own arena with its pages, instead of being mapped anew and
// cleared by the kernel each time. Untouched reserved pages cost no memory.
#include <mimalloc.h>

#include <cstddef>

namespace {

constexpr std::size_t kReserve = std::size_t{1} << 30;

struct reserve {
  reserve() { (void)mi_reserve_os_memory(kReserve, true, true); }
} gReserve;

}  // namespace
