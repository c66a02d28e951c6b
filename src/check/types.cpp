/*
 * Turns written type nodes into plain typ values and back, prints both forms and compares values.
 * The conversions, the printers and same all test for a map first, then a slice, then a named
 * type, since a map sets elem as well as key. Parts are made in the pool current on the thread, so
 * a typ with parts must not outlive the typePool it was built under. print and printWritten must
 * spell a type alike: sameInstance compares print's text with an instance's name, and typeKey
 * builds such keys through printWritten.
 */
#include "check/types.h"

#include <new>
#include <type_traits>

namespace check {

// Parts are built in pool memory and nothing here destroys them one by one, so typ must need no
// destructor.
static_assert(std::is_trivially_copyable_v<typ> && std::is_trivially_destructible_v<typ>);

namespace {

// Null while no typePool is alive on this thread; being per thread, it keeps checks on different
// threads apart.
thread_local qv::Arena* gPool = nullptr;

qv::Arena& pool() {
  if (gPool != nullptr) return *gPool;
  // Made at the thread's first use outside a check; its parts stay until the thread ends.
  static thread_local qv::Arena own;
  return own;
}

}  // namespace

// Pools on one thread nest: each remembers the one before it, so they must end in reverse order,
// on the thread that made them.
typePool::typePool() : outer_(gPool) { gPool = &arena_; }
// Runs before arena_ is destroyed, so gPool is not left pointing at a dead arena.
typePool::~typePool() { gPool = outer_; }

const typ* part(const typ& t) { return pool().make<typ>(t); }

typ typOf(const qv::Type* t) {
  typ out;
  if (t == nullptr) return out;
  if (t->Key != nullptr) {
    out.key = part(typOf(t->Key));
    // A null Elem still gives a part, an empty typ, so elem is set on every map made here; same
    // follows it without a test.
    out.elem = part(typOf(t->Elem));
    return out;
  }
  if (t->Elem != nullptr) {
    out.elem = part(typOf(t->Elem));
    return out;
  }
  out.name = t->Name;
  out.ptr = t->Ptr;
  out.iface = t->Iface;
  if (!t->Args.empty()) {
    typ* args = pool().array<typ>(t->Args.size());
    for (std::size_t i = 0; i < t->Args.size(); ++i) new (&args[i]) typ(typOf(t->Args[i]));
    out.args = qv::List<typ>(args, t->Args.size());
  }
  return out;
}

qv::Type* ast(qv::Arena& a, const typ& t) {
  qv::Type* n = a.make<qv::Type>();
  if (t.key) {
    n->Key = ast(a, *t.key);
    // A map value without elem gets an empty named node, so the written map's Elem is not null.
    n->Elem = ast(a, t.elem ? *t.elem : typ{});
    return n;
  }
  if (t.elem) {
    n->Elem = ast(a, *t.elem);
    return n;
  }
  n->Name = t.name;  // already the tree's bytes or static storage
  n->Ptr = t.ptr;
  n->Iface = t.iface;
  if (t.args.empty()) return n;
  qv::Type** args = a.array<qv::Type*>(t.args.size());
  for (std::size_t i = 0; i < t.args.size(); ++i) args[i] = ast(a, t.args[i]);
  n->Args = qv::List<qv::Type*>(args, t.args.size());
  return n;
}

namespace {

// bare: a type of another package prints by its own name; keys keep the
// package, so that they never meet a name of this one.
void print(const typ& t, std::string& out, bool bare) {
  if (t.key) {
    out += "map[";
    print(*t.key, out, bare);
    out += ']';
    if (t.elem) print(*t.elem, out, bare);
    return;
  }
  if (t.elem) {
    out += "[]";
    print(*t.elem, out, bare);
    return;
  }
  if (t.ptr) out += '*';
  out += bare ? bareName(t.name) : std::string_view(t.name);
  if (t.args.empty()) return;
  out += '[';
  for (std::size_t i = 0; i < t.args.size(); ++i) {
    if (i > 0) out += ", ";
    print(t.args[i], out, bare);
  }
  out += ']';
}

void printWritten(const qv::Type* t, std::string& out, bool bare) {
  // Adds nothing for null, so typeText gives "" and a map without Elem ends after its bracket.
  if (t == nullptr) return;
  if (t->Key != nullptr) {
    out += "map[";
    printWritten(t->Key, out, bare);
    out += ']';
    printWritten(t->Elem, out, bare);
    return;
  }
  if (t->Elem != nullptr) {
    out += "[]";
    printWritten(t->Elem, out, bare);
    return;
  }
  if (t->Ptr) out += '*';
  out += bare ? bareName(t->Name) : std::string_view(t->Name);
  if (t->Args.empty()) return;
  out += '[';
  for (std::size_t i = 0; i < t->Args.size(); ++i) {
    if (i > 0) out += ", ";
    printWritten(t->Args[i], out, bare);
  }
  out += ']';
}

}  // namespace

std::string String(const typ& t) {
  std::string out;
  print(t, out, true);
  return out;
}

std::string keyString(const typ& t) {
  std::string out;
  print(t, out, false);
  return out;
}

std::string_view bareName(std::string_view name) {
  const std::size_t at = name.rfind(kPkgMark);
  return at == std::string_view::npos ? name : name.substr(at + 1);
}

bool foreignName(std::string_view name) { return name.find(kPkgMark) != std::string_view::npos; }

namespace {

// One of two named types carries arguments and the other none: a use of an
// instance written out (a template's copy keeps it so) and the instance's
// key name the same type when the written use's key is that key.
bool sameInstance(const typ& a, const typ& b) {
  const typ& written = a.args.empty() ? b : a;
  const typ& keyed = a.args.empty() ? a : b;
  // The copy shares the arguments and drops only the star, which the key does not hold: for
  // *Box[int] the text compared is Box[int]. same has already found both ptr flags equal.
  typ bare = written;
  bare.ptr = false;
  return keyString(bare) == std::string_view(keyed.name);
}

}  // namespace

bool same(const typ& a, const typ& b) {
  // Past these two tests both values have the same shape, so the branches below need to look at a
  // alone.
  if (static_cast<bool>(a.key) != static_cast<bool>(b.key)) return false;
  if (static_cast<bool>(a.elem) != static_cast<bool>(b.elem)) return false;
  if (a.key) return same(*a.key, *b.key) && same(*a.elem, *b.elem);
  if (a.elem) return same(*a.elem, *b.elem);
  if (a.ptr != b.ptr || a.iface != b.iface) return false;
  if (a.args.empty() != b.args.empty()) return sameInstance(a, b);
  return a.name == b.name && sameArgs(a.args, b.args);
}

// Arguments are compared by position: [int, string] is not [string, int].
bool sameArgs(std::span<const typ> a, std::span<const typ> b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (!same(a[i], b[i])) return false;
  }
  return true;
}

std::string typeText(const qv::Type* t) {
  std::string out;
  printWritten(t, out, true);
  return out;
}

// Pair with int and []string gives "Pair[int, []string]"; without arguments the name stands alone,
// with no brackets. Brackets and separator must stay those of print.
std::string typeKey(std::string_view name, std::span<qv::Type* const> args) {
  std::string out(name);
  if (args.empty()) return out;
  out += '[';
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (i > 0) out += ", ";
    printWritten(args[i], out, false);
  }
  out += ']';
  return out;
}

}  // namespace check
