#include "qv/lex.h"

#include <bit>
#include <cstdint>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif
#ifdef __SSE2__
#include <emmintrin.h>
#endif

#include "msg/msg.h"

namespace qv {

Rune decodeRune(std::string_view s, std::size_t off) {
  if (off >= s.size()) return {-1, 0};
  const std::size_t n = s.size() - off;
  const auto* p = reinterpret_cast<const unsigned char*>(s.data() + off);
  const unsigned c0 = p[0];
  if (c0 < 0x80) return {static_cast<int32_t>(c0), 1};
  auto cont = [&](std::size_t i) { return i < n && (p[i] & 0xC0) == 0x80; };
  if (c0 >= 0xC2 && c0 <= 0xDF) {
    if (!cont(1)) return {-1, 1};
    return {static_cast<int32_t>(((c0 & 0x1F) << 6) | (p[1] & 0x3F)), 2};
  }
  if (c0 >= 0xE0 && c0 <= 0xEF) {
    if (!cont(1) || !cont(2)) return {-1, 1};
    if (c0 == 0xE0 && p[1] < 0xA0) return {-1, 1};   // overlong
    if (c0 == 0xED && p[1] >= 0xA0) return {-1, 1};  // surrogate half
    return {static_cast<int32_t>(((c0 & 0x0F) << 12) | ((p[1] & 0x3F) << 6) | (p[2] & 0x3F)), 3};
  }
  if (c0 >= 0xF0 && c0 <= 0xF4) {
    if (!cont(1) || !cont(2) || !cont(3)) return {-1, 1};
    if (c0 == 0xF0 && p[1] < 0x90) return {-1, 1};   // overlong
    if (c0 == 0xF4 && p[1] >= 0x90) return {-1, 1};  // above U+10FFFF
    return {static_cast<int32_t>(((c0 & 0x07) << 18) | ((p[1] & 0x3F) << 12) |
                                 ((p[2] & 0x3F) << 6) | (p[3] & 0x3F)),
            4};
  }
  return {-1, 1};
}

void appendRune(std::string& out, int32_t cp) {
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

namespace {

// The character between single quotes, as it stands in the text.
std::string quoteRune(int32_t c) {
  std::string out = "'";
  appendRune(out, c);
  out += '\'';
  return out;
}

// Sixteen bytes of text and the byte masks the lexer takes of them (bit i
// for byte i). SSE2 where there is one, else plain loops.
#ifdef __SSE2__
using vec = __m128i;
inline vec loadVec(const char* q) { return _mm_loadu_si128(reinterpret_cast<const vec*>(q)); }
inline unsigned bitsOf(vec m) { return static_cast<unsigned>(_mm_movemask_epi8(m)); }
inline unsigned eqBits(vec v, char c) { return bitsOf(_mm_cmpeq_epi8(v, _mm_set1_epi8(c))); }
inline unsigned eqBits(vec a, vec b) { return bitsOf(_mm_cmpeq_epi8(a, b)); }
inline unsigned highBits(vec v) { return bitsOf(v); }
// Bytes from lo to hi: shifted so that lo is the smallest signed byte, one
// compare tells them.
inline vec inRange(vec v, char lo, char hi) {
  const vec shifted = _mm_add_epi8(v, _mm_set1_epi8(static_cast<char>(-128 - lo)));
  return _mm_cmpgt_epi8(_mm_set1_epi8(static_cast<char>(-128 + (hi - lo) + 1)), shifted);
}
inline unsigned digitBits(vec v) { return bitsOf(inRange(v, '0', '9')); }
// Letters, digits and '_'.
inline unsigned identBits(vec v) {
  const vec letter = inRange(_mm_or_si128(v, _mm_set1_epi8(0x20)), 'a', 'z');
  const vec under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
  return bitsOf(_mm_or_si128(_mm_or_si128(letter, inRange(v, '0', '9')), under));
}
#else
struct vec {
  unsigned char b[16];
};
inline vec loadVec(const char* q) {
  vec v;
  std::memcpy(v.b, q, 16);
  return v;
}
template <class F>
unsigned bitsWhere(const vec& v, F f) {
  unsigned m = 0;
  for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(f(v.b[i])) << i;
  return m;
}
inline unsigned eqBits(const vec& v, char c) {
  return bitsWhere(v, [c](unsigned char b) { return b == static_cast<unsigned char>(c); });
}
inline unsigned eqBits(const vec& a, const vec& b) {
  unsigned m = 0;
  for (int i = 0; i < 16; ++i) m |= static_cast<unsigned>(a.b[i] == b.b[i]) << i;
  return m;
}
inline unsigned highBits(const vec& v) {
  return bitsWhere(v, [](unsigned char b) { return b >= 0x80; });
}
inline unsigned digitBits(const vec& v) {
  return bitsWhere(v, [](unsigned char b) { return b >= '0' && b <= '9'; });
}
inline unsigned identBits(const vec& v) {
  return bitsWhere(v, [](unsigned char b) {
    return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
  });
}
#endif

// The last bytes before `end`, padded with zero bytes to sixteen.
[[gnu::noinline]] vec loadTail(const char* q, const char* end) {
  alignas(16) char buf[16] = {};
  std::memcpy(buf, q, static_cast<std::size_t>(end - q));
  return loadVec(buf);
}
// Sixteen bytes at q, zero bytes past the end: a zero byte ends a name, a
// number or a run of spaces, and matches no operator's second byte.
inline vec load16(const char* q, const char* end) {
  if (end - q >= 16) [[likely]] return loadVec(q);
  return loadTail(q, end);
}

// The first byte from q on, before end, whose bit `stop` sets (end if none).
template <class Stop>
const char* findStop(const char* q, const char* end, Stop stop) {
  while (end - q >= 16) {
    const unsigned m = stop(loadVec(q)) & 0xFFFF;
    if (m != 0) return q + __builtin_ctz(m);
    q += 16;
  }
  if (q == end) return end;
  const unsigned m = stop(loadTail(q, end)) | (0xFFFFu << (end - q));
  return q + __builtin_ctz(m);
}
const auto kNotIdent = [](const vec& v) { return ~identBits(v); };
const auto kNotDigit = [](const vec& v) { return ~digitBits(v); };
const auto kNotSpace = [](const vec& v) { return ~eqBits(v, ' '); };
// A comment runs to the line break; characters past ASCII are decoded one
// by one.
const auto kCommentStop = [](const vec& v) { return eqBits(v, '\n') | eqBits(v, '\r') | highBits(v); };
const auto kStringStop = [](const vec& v) {
  return eqBits(v, '"') | eqBits(v, '\n') | eqBits(v, '\\') | highBits(v);
};

inline bool identContByte(unsigned char b) {
  return (b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || (b >= '0' && b <= '9') || b == '_';
}

// What a token that starts with a byte is: the main loop's one dispatch.
enum Class : unsigned char {
  cBad,  // no token starts with it
  cIdent,
  cDigit,
  cSpace,
  cBreak,  // '\n' or '\r'
  cTab,
  cHash,
  cOne,       // a token of this byte alone
  cCompound,  // this byte, or it and a following '='
  cMinus,
  cColon,
  cSlash,
  cAmp,
  cPipe,
  cQuote,
  cHigh,  // the first byte of a character past ASCII, or an invalid one
};

struct byteTables {
  Class cls[256] = {};
  Kind one[256] = {};  // the token of the byte alone
  Kind two[256] = {};  // the token of the byte and '='
};

constexpr byteTables kBytes = [] {
  byteTables t;
  auto at = [](char c) { return static_cast<unsigned char>(c); };
  for (int c = 'a'; c <= 'z'; ++c) t.cls[c] = cIdent;
  for (int c = 'A'; c <= 'Z'; ++c) t.cls[c] = cIdent;
  t.cls[at('_')] = cIdent;
  for (int c = '0'; c <= '9'; ++c) t.cls[c] = cDigit;
  for (int c = 0x80; c < 0x100; ++c) t.cls[c] = cHigh;
  t.cls[at(' ')] = cSpace;
  t.cls[at('\n')] = cBreak;
  t.cls[at('\r')] = cBreak;
  t.cls[at('\t')] = cTab;
  t.cls[at('#')] = cHash;
  t.cls[at('"')] = cQuote;
  t.cls[at('&')] = cAmp;
  t.cls[at('|')] = cPipe;
  const struct {
    char c;
    Kind k;
  } ones[] = {{'(', Kind::LParen}, {')', Kind::RParen}, {'{', Kind::LBrace}, {'}', Kind::RBrace},
              {'[', Kind::LBrack}, {']', Kind::RBrack}, {',', Kind::Comma},  {'.', Kind::Dot}};
  for (const auto& o : ones) {
    t.cls[at(o.c)] = cOne;
    t.one[at(o.c)] = o.k;
  }
  const struct {
    char c;
    Class cls;
    Kind one, two;
  } compounds[] = {
      {'!', cCompound, Kind::Not, Kind::Ne},
      {'=', cCompound, Kind::Assign, Kind::Eq},
      {'<', cCompound, Kind::Lt, Kind::Le},
      {'>', cCompound, Kind::Gt, Kind::Ge},
      {'+', cCompound, Kind::Plus, Kind::PlusAssign},
      {'*', cCompound, Kind::Star, Kind::StarAssign},
      {'%', cCompound, Kind::Percent, Kind::PercentAssign},
      {'-', cMinus, Kind::Minus, Kind::MinusAssign},
      {':', cColon, Kind::Colon, Kind::Define},
      {'/', cSlash, Kind::Slash, Kind::SlashAssign},
  };
  for (const auto& o : compounds) {
    t.cls[at(o.c)] = o.cls;
    t.one[at(o.c)] = o.one;
    t.two[at(o.c)] = o.two;
  }
  return t;
}();

// Where a string literal ends: past its closing quote, or null after an
// error; adj grows by the bytes that do not start a character.
struct stringEnd {
  const char* next;
  int adj;
};

class lexer {
 public:
  lexer(std::string_view path, std::string_view src, LexResult& out)
      : path_(path), src_(src), out_(out) {}

  // Positions: the line, and the column as the count of characters from
  // the line's first byte, found as the byte's address less `colZero`: the
  // address before the line's first byte, moved on by each byte of the
  // line so far that does not start a character. Only strings and comments
  // hold characters past ASCII, so only they move it past the line start.
  //
  // Lexes the tokens that start before `limit`; a later call goes on from
  // there.
  [[gnu::flatten]] void run(const char* limit) {
    const char* const base = src_.data();
    const char* const end = base + src_.size();
    const char* p = p_;
    int line = line_;
    // A local, so that writing a token (bytes, which may alias anything)
    // does not make the list's address be read again.
    std::vector<Token>& toks = out_.tokens;
    std::uintptr_t colZero = colZero_;
    auto col = [&](const char* q) {
      return static_cast<int>(reinterpret_cast<std::uintptr_t>(q) - colZero);
    };

    // The indentation of a line is taken with the break before it; this
    // is the first line's.
    if (p == base && p != end && *p == ' ') {
      const char* q = findStop(p, end, kNotSpace);
      if ((q - p) % 2 != 0) return failAt({1, 1}, "indentation impaire");
      p = q;
    }

    // The name and space bytes of a window of 64 from `window` on, taken
    // again once a token starts past its first 48: a token's length is then
    // a count of bits, not a vector step that the next token waits for.
    const char* window = p;
    uint64_t identWin = 0, spaceWin = 0;
    auto fill = [&] {
      window = p;
      // The text a page ahead, and the token list's lines 4 KiB past its
      // end for writing, as many as the tokens of a window fill (about 13
      // of 24 bytes): once the list is larger than the caches, writes that
      // wait on its lines stall the loop.
      __builtin_prefetch(p + 4096);
      const auto next = reinterpret_cast<std::uintptr_t>(toks.data() + toks.size()) + 4096;
      for (int i = 0; i < 6; ++i) __builtin_prefetch(reinterpret_cast<const void*>(next + 64 * i), 1);
      identWin = 0;
      spaceWin = 0;
      for (int i = 0; i < 4 && end - p > 16 * i; ++i) {
        const vec w = load16(p + 16 * i, end);
        identWin |= uint64_t{identBits(w)} << (16 * i);
        spaceWin |= uint64_t{eqBits(w, ' ')} << (16 * i);
      }
    };
    fill();

    while (p < limit) {
      if (p - window > 48) fill();
      const auto off = static_cast<unsigned>(p - window);
      const unsigned avail = 64 - off;  // window bits from p on
      const uint64_t idents = identWin >> off;
      // A single space after a token is skipped with it, without a turn of
      // the loop.
      const uint64_t spaces = spaceWin >> off;
      const unsigned b = static_cast<unsigned char>(p[0]);
      const unsigned b1 = end - p > 1 ? static_cast<unsigned char>(p[1]) : 0;
      // One- or two-byte operator.
      auto compound = [&] {
        const unsigned two = b1 == '=';
        add(toks, two ? kBytes.two[b] : kBytes.one[b], p, 1 + two, line, col(p));
        p += 1 + two + ((spaces >> (1 + two)) & 1);
      };
      switch (kBytes.cls[b]) {
        case cIdent: {
          const auto len = static_cast<unsigned>(std::countr_zero(~idents));
          if (len >= 16) [[unlikely]] {
            const char* q = len < avail ? p + len : findStop(p + len, end, kNotIdent);
            add(toks, Kind::Ident, p, static_cast<std::size_t>(q - p), line, col(p));
            p = q;
            break;
          }
          // The keyword of the slot, if the word is it: its bytes and its
          // length (past the word, the slot holds zero bytes).
          const auto& slot = detail::kKeywords.at(detail::keywordTable::slotOf(
              static_cast<unsigned char>(b), static_cast<unsigned char>(b1), len));
          // Without a branch (names and keywords follow each other at
          // random, and a compiler makes a branch of a plain choice).
          const unsigned want = (1u << len) - 1;
          const unsigned same = eqBits(load16(p, end), loadVec(slot.text));
          const unsigned miss = (slot.len ^ len) | ((same & want) ^ want);
          const auto hit = static_cast<int32_t>(miss == 0);
          const auto ident = static_cast<int32_t>(Kind::Ident);
          const auto kind = static_cast<Kind>(ident ^ ((static_cast<int32_t>(slot.kind) ^ ident) & -hit));
          add(toks, kind, p, len, line, col(p));
          p += len + ((spaces >> len) & 1);
          break;
        }
        case cDigit: {
          const unsigned len =
              static_cast<unsigned>(__builtin_ctz((~digitBits(load16(p, end)) & 0xFFFF) | 0x10000));
          const char* q = p + len;
          bool glued;  // a letter or '_' right after the digits
          if (len == 16) [[unlikely]] {
            q = findStop(q, end, kNotDigit);
            glued = q != end && identContByte(static_cast<unsigned char>(*q));
          } else {
            glued = (idents >> len) & 1;
          }
          if (glued) return failAt({line, col(p)}, "entier mal formé");
          add(toks, Kind::Int, p, static_cast<std::size_t>(q - p), line, col(p));
          p = len == 16 ? q : q + ((spaces >> len) & 1);
          break;
        }
        case cSpace: {
          // Never at a line's start: the break took the indentation.
          const auto n = static_cast<unsigned>(std::countr_zero(~spaces));
          p = n >= avail ? findStop(p + n, end, kNotSpace) : p + n;
          break;
        }
        case cBreak: {
          add(toks, Kind::Newline, nullptr, 0, line, col(p));
          const unsigned width = 1 + (b == '\r' && b1 == '\n');
          p += width;
          ++line;
          colZero = reinterpret_cast<std::uintptr_t>(p) - 1;
          auto n = static_cast<unsigned>(std::countr_zero(~(spaces >> width)));
          if (n >= avail - width) n = static_cast<unsigned>(findStop(p + n, end, kNotSpace) - p);
          if (n % 2 != 0) return failAt({line, 1}, "indentation impaire");
          p += n;
          break;
        }
        case cTab:
          return failAt({line, col(p)}, "tabulation refusée");
        case cHash:
          return failAt({line, col(p)}, "commentaire //");
        case cOne:
          add(toks, kBytes.one[b], p, 1, line, col(p));
          p += 1 + ((spaces >> 1) & 1);
          break;
        case cCompound:
          compound();
          break;
        case cMinus:
          if (b1 == '>') return failAt({line, col(p)}, "le résultat suit les paramètres");
          compound();
          break;
        case cColon:
          if (b1 == ':') return failAt({line, col(p)}, "on écrit func");
          compound();
          break;
        case cSlash: {
          if (b1 == '*') return failAt({line, col(p)}, "commentaire //");
          if (b1 != '/') {
            compound();
            break;
          }
          // A comment, to the line break or the end.
          const char* q = p + 2;
          while (true) {
            q = findStop(q, end, kCommentStop);
            if (q == end || *q == '\n' || *q == '\r') break;
            const Rune r = decodeRune(src_, static_cast<std::size_t>(q - base));
            if (r.cp < 0) return failAt({line, col(q)}, "UTF-8 invalide");
            colZero += static_cast<std::uintptr_t>(r.width - 1);
            q += r.width;
          }
          p = q;
          break;
        }
        case cAmp:
          if (b1 != '&') return failAt({line, col(p)}, "on écrit &&");
          add(toks, Kind::AndAnd, p, 2, line, col(p));
          p += 2 + ((spaces >> 2) & 1);
          break;
        case cPipe:
          if (b1 != '|') return failAt({line, col(p)}, "on écrit ||");
          add(toks, Kind::OrOr, p, 2, line, col(p));
          p += 2 + ((spaces >> 2) & 1);
          break;
        case cQuote: {
          const Pos at{line, col(p)};
          const char* q = p + 1;
          while (true) {
            q = findStop(q, end, kStringStop);
            if (q == end || *q == '\n') return failAt(at, "chaîne non terminée");
            if (*q == '"') break;
            if (*q == '\\') return failAt(at, "échappement");
            const Rune r = decodeRune(src_, static_cast<std::size_t>(q - base));
            if (r.cp < 0) {
              const stringEnd e = rewrittenString(at, p + 1, q);
              if (e.next == nullptr) return;
              colZero += static_cast<std::uintptr_t>(e.adj);
              p = e.next;
              goto next;
            }
            colZero += static_cast<std::uintptr_t>(r.width - 1);
            q += r.width;
          }
          add(toks, Kind::String, p + 1, static_cast<std::size_t>(q - p - 1), line, at.Col);
          p = q + 1;
          if (p != end && *p == ' ') ++p;
          break;
        }
        case cHigh: {
          const Rune r = decodeRune(src_, static_cast<std::size_t>(p - base));
          if (r.cp < 0) return failAt({line, col(p)}, "UTF-8 invalide");
          return failAt({line, col(p)}, "caractère inattendu %s", quoteRune(r.cp));
        }
        case cBad:
          return failAt({line, col(p)}, "caractère inattendu %s", quoteRune(static_cast<int32_t>(b)));
        default:
          __builtin_unreachable();
      }
    next:;
    }
    p_ = p;
    line_ = line;
    colZero_ = colZero;
  }

  // Where the lexing stands: the next byte, and the position of the end
  // once it has reached it.
  const char* at() const { return p_; }
  Pos endPos() const {
    return {line_, static_cast<int>(reinterpret_cast<std::uintptr_t>(src_.data() + src_.size()) - colZero_)};
  }

  ErrorPtr err_;

 private:
  // Inlined at every site: the list has room for the common case, and a
  // call per token cost a third of the lexing.
  [[gnu::always_inline]] static void add(std::vector<Token>& v, Kind k, const char* lit, std::size_t n,
                                         int line, int col) {
    if (v.size() == v.capacity()) [[unlikely]] {
      grow(v);
    }
    v.push_back(Token{k, std::string_view(lit, n), line, col});
  }
  [[gnu::noinline]] static void grow(std::vector<Token>& v) { v.reserve(v.capacity() * 2 + 16); }
  template <class... A>
  [[gnu::noinline, gnu::cold]] void failAt(Pos p, std::string_view key, const A&... args) {
    err_ = makeError(std::string(path_), p, msg::Fmt(key, args...));
  }

  // The rest of a string literal from its first invalid byte at q on: its
  // contents are the source's with each invalid byte made U+FFFD, held in
  // `owned`.
  [[gnu::noinline]] stringEnd rewrittenString(Pos at, const char* start, const char* q) {
    const char* const end = src_.data() + src_.size();
    std::string contents(start, q);
    int adj = 0;
    while (true) {
      if (q == end || *q == '\n') {
        failAt(at, "chaîne non terminée");
        return {nullptr, 0};
      }
      const auto b = static_cast<unsigned char>(*q);
      if (b == '"') break;
      if (b == '\\') {
        failAt(at, "échappement");
        return {nullptr, 0};
      }
      if (b < 0x80) {  // tab and carriage return included
        contents += static_cast<char>(b);
        ++q;
        continue;
      }
      const Rune r = decodeRune(src_, static_cast<std::size_t>(q - src_.data()));
      if (r.cp < 0) {
        appendRune(contents, 0xFFFD);
      } else {
        contents.append(q, static_cast<std::size_t>(r.width));
      }
      adj += r.width - 1;
      q += r.width;
    }
    out_.owned.push_back(std::make_unique<const std::string>(std::move(contents)));
    const std::string& lit = *out_.owned.back();
    add(out_.tokens, Kind::String, lit.data(), lit.size(), at.Line, at.Col);
    ++q;
    if (q != end && *q == ' ') ++q;
    return {q, adj};
  }

  std::string_view path_;
  std::string_view src_;
  LexResult& out_;
  const char* p_ = src_.data();
  int line_ = 1;
  std::uintptr_t colZero_ = reinterpret_cast<std::uintptr_t>(src_.data()) - 1;
};

// Asks for the token list of a large text to be backed by huge pages: a
// list of tens of megabytes is fresh memory on most lexes (the allocator
// maps a block that large anew each time), and faulting it in 4 KiB pages
// cost more than the lexing itself.
void adviseHugePages(void* data, std::size_t bytes) {
#ifdef MADV_HUGEPAGE
  constexpr std::uintptr_t kHuge = std::uintptr_t{2} << 20;
  if (bytes < 2 * kHuge) return;
  const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kHuge - 1) & ~(kHuge - 1);
  const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace

LexResult Lex(std::string_view path, std::string_view src) {
  if (src.starts_with("\xEF\xBB\xBF")) src.remove_prefix(3);
  LexResult out;
  lexer lx(path, src, out);
  // The token list is sized once: one that had to grow would be copied
  // whole and touched twice, and room far beyond the need costs fresh pages
  // on each lex once the list is large enough for the allocator to map it
  // on its own. A small text gets a token per two bytes (code runs 2.5 to 4
  // bytes a token); a large one, the rate of its first 64 KiB, lexed first.
  constexpr std::size_t kSample = 64 << 10;
  const char* const end = src.data() + src.size();
  if (src.size() <= 4 * kSample) {
    out.tokens.reserve(src.size() / 2 + 16);
  } else {
    out.tokens.reserve(kSample / 2);
    lx.run(src.data() + kSample);
    if (!lx.err_) {
      // The rest at the sample's rate, and an eighth more.
      const auto done = static_cast<std::size_t>(lx.at() - src.data());
      const std::size_t n = out.tokens.size();
      const std::size_t rest = (static_cast<std::size_t>(end - lx.at()) * n + done - 1) / done;
      out.tokens.reserve(n + rest + rest / 8 + 1024);
    }
  }
  adviseHugePages(out.tokens.data(), out.tokens.capacity() * sizeof(Token));
  if (!lx.err_) lx.run(end);
  if (lx.err_) {
    out.tokens = {};
    out.owned.clear();
    out.err = lx.err_;
    return out;
  }
  const Pos e = lx.endPos();
  out.tokens.push_back(Token{Kind::EOF_, {}, e.Line, e.Col});
  return out;
}

}  // namespace qv
