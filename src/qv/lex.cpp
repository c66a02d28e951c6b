#include "qv/lex.h"

#include <array>
#include <cstdint>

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

namespace {

bool isDigit(int32_t c) { return c >= '0' && c <= '9'; }
bool isLetter(int32_t c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool isIdentStart(int32_t c) { return isLetter(c) || c == '_'; }
bool isIdentCont(int32_t c) { return isIdentStart(c) || isDigit(c); }

}  // namespace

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

// Byte classes of the lexer's hot loops, for ASCII bytes; 0 for the rest.
enum : unsigned char { kIdentStart = 1, kDigit = 2 };
constexpr auto kByteClass = [] {
  std::array<unsigned char, 256> t{};
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kIdentStart;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kIdentStart;
  t['_'] = kIdentStart;
  for (int c = '0'; c <= '9'; ++c) t[c] = kDigit;
  return t;
}();
inline bool identContByte(unsigned char b) { return kByteClass[b] != 0; }

class lexer {
 public:
  lexer(std::string_view path, std::string_view src, LexResult& out)
      : path_(path), src_(src), out_(out) {}

  [[gnu::flatten]] void run() {
    const std::size_t size = src_.size();
    while (!err_ && off_ < size) {
      const auto b = static_cast<unsigned char>(src_[off_]);
      if (kByteClass[b] == kIdentStart) {
        scanIdent();
        continue;
      }
      switch (b) {
        case ' ':
          if (atLineStart_) {
            scanIndent();
          } else {
            skipSpaces();
          }
          break;
        case '\t':
          fail("tabulation refusée");
          return;
        case '\n':
          add(Kind::Newline, {}, line_, col_);
          ++off_;
          ++line_;
          col_ = 1;
          atLineStart_ = true;
          break;
        case '\r': {
          add(Kind::Newline, {}, line_, col_);
          ++off_;
          if (off_ < size && src_[off_] == '\n') ++off_;
          ++line_;
          col_ = 1;
          atLineStart_ = true;
          break;
        }
        case '#':
          fail("commentaire //");
          return;
        case '(':
          addBytes(Kind::LParen, 1);
          break;
        case ')':
          addBytes(Kind::RParen, 1);
          break;
        case '{':
          addBytes(Kind::LBrace, 1);
          break;
        case '}':
          addBytes(Kind::RBrace, 1);
          break;
        case '[':
          addBytes(Kind::LBrack, 1);
          break;
        case ']':
          addBytes(Kind::RBrack, 1);
          break;
        case ',':
          addBytes(Kind::Comma, 1);
          break;
        case '.':
          addBytes(Kind::Dot, 1);
          break;
        case '!':
          compound(Kind::Not, Kind::Ne);
          break;
        case '=':
          compound(Kind::Assign, Kind::Eq);
          break;
        case '<':
          compound(Kind::Lt, Kind::Le);
          break;
        case '>':
          compound(Kind::Gt, Kind::Ge);
          break;
        case '+':
          compound(Kind::Plus, Kind::PlusAssign);
          break;
        case '*':
          compound(Kind::Star, Kind::StarAssign);
          break;
        case '%':
          compound(Kind::Percent, Kind::PercentAssign);
          break;
        case '-':
          if (peekByte(1) == '>') return failAt(pos(), "le résultat suit les paramètres");
          compound(Kind::Minus, Kind::MinusAssign);
          break;
        case ':':
          if (peekByte(1) == ':') return failAt(pos(), "on écrit func");
          compound(Kind::Colon, Kind::Define);
          break;
        case '&':
          if (peekByte(1) != '&') return failAt(pos(), "on écrit &&");
          addBytes(Kind::AndAnd, 2);
          break;
        case '|':
          if (peekByte(1) != '|') return failAt(pos(), "on écrit ||");
          addBytes(Kind::OrOr, 2);
          break;
        case '/':
          if (peekByte(1) == '/') {
            skipComment();
            break;
          }
          if (peekByte(1) == '*') return failAt(pos(), "commentaire //");
          compound(Kind::Slash, Kind::SlashAssign);
          break;
        case '"':
          scanString(pos());
          break;
        case '0':
        case '1':
        case '2':
        case '3':
        case '4':
        case '5':
        case '6':
        case '7':
        case '8':
        case '9':
          scanInt(pos());
          break;
        default:
          if (b >= 0x80 && decodeRune(src_, off_).cp < 0) {
            fail("UTF-8 invalide");
            return;
          }
          unexpected();
      }
    }
  }

  ErrorPtr err_;
  int line_ = 1, col_ = 1;

 private:
  Pos pos() const { return {line_, col_}; }
  bool eof() const { return off_ >= src_.size(); }
  int32_t peek() const {
    if (eof()) return -1;
    const auto b = static_cast<unsigned char>(src_[off_]);
    if (b < 0x80) return b;
    const Rune r = decodeRune(src_, off_);
    return r.cp < 0 ? 0xFFFD : r.cp;
  }
  // The byte `ahead` bytes past the offset, or -1 past the end.
  int peekByte(std::size_t ahead) const {
    return off_ + ahead < src_.size() ? static_cast<unsigned char>(src_[off_ + ahead]) : -1;
  }
  // Consumes n characters known to be one byte each and not line feeds.
  void advanceBytes(std::size_t n) {
    off_ += n;
    col_ += static_cast<int>(n);
    atLineStart_ = false;
  }
  // Inlined at every site: the list has room for the common case, and a
  // call per token cost a third of the lexing.
  [[gnu::always_inline]] void add(Kind k, std::string_view lit, int line, int col) {
    std::vector<Token>& v = out_.tokens;
    if (v.size() == v.capacity()) [[unlikely]] {
      grow();
    }
    v.emplace_back(Token{k, lit, line, col});
  }
  [[gnu::noinline]] void grow() {
    std::vector<Token>& v = out_.tokens;
    v.reserve(v.capacity() * 2 + 16);
  }
  // A token of n one-byte characters at the offset.
  void addBytes(Kind k, std::size_t n) {
    add(k, src_.substr(off_, n), line_, col_);
    advanceBytes(n);
  }
  template <class... A>
  void failAt(Pos p, std::string_view key, const A&... args) {
    if (err_) return;
    err_ = makeError(std::string(path_), p, msg::Fmt(key, args...));
  }
  template <class... A>
  void fail(std::string_view key, const A&... args) {
    failAt(pos(), key, args...);
  }

  void scanIndent() {
    const int line = line_;
    const std::size_t n = spacesAt();
    advanceBytes(n);
    if (n % 2 != 0) failAt({line, 1}, "indentation impaire");
  }
  void skipSpaces() { advanceBytes(spacesAt()); }
  std::size_t spacesAt() const {
    std::size_t n = 0;
    while (off_ + n < src_.size() && src_[off_ + n] == ' ') ++n;
    return n;
  }

  // One- or two-character operator: `two` when '=' follows, else `one`.
  void compound(Kind one, Kind two) {
    if (peekByte(1) == '=') return addBytes(two, 2);
    addBytes(one, 1);
  }

  // A character no token starts with.
  void unexpected() { failAt(pos(), "caractère inattendu %s", quoteRune(peek())); }

  // From the first "/" to the line break or the end; invalid bytes are left
  // for the main loop to report.
  void skipComment() {
    const std::size_t size = src_.size();
    while (off_ < size) {
      std::size_t n = 0;
      while (off_ + n < size) {
        const auto b = static_cast<unsigned char>(src_[off_ + n]);
        if (b >= 0x80 || b == '\n' || b == '\r') break;
        ++n;
      }
      advanceBytes(n);
      if (off_ >= size) return;
      const auto b = static_cast<unsigned char>(src_[off_]);
      if (b == '\n' || b == '\r') return;
      const Rune r = decodeRune(src_, off_);
      if (r.cp < 0) return;
      off_ += r.width;
      ++col_;
    }
  }

  void scanInt(Pos p) {
    const std::size_t start = off_;
    std::size_t n = 0;
    while (start + n < src_.size() && kByteClass[static_cast<unsigned char>(src_[start + n])] == kDigit) {
      ++n;
    }
    advanceBytes(n);
    if (!eof() && isIdentCont(peek())) return failAt(p, "entier mal formé");
    add(Kind::Int, src_.substr(start, n), p.Line, p.Col);
  }

  void scanString(Pos p) {
    advanceBytes(1);  // the opening quote
    const std::size_t start = off_;
    const std::size_t size = src_.size();
    // Filled only once an invalid byte forces the contents to differ from
    // the source; until then the literal views the source.
    bool rewritten = false;
    std::string contents;
    while (true) {
      if (!rewritten) {
        // The plain ASCII run, in one step.
        std::size_t n = 0;
        while (off_ + n < size) {
          const auto b = static_cast<unsigned char>(src_[off_ + n]);
          if (b >= 0x80 || b == '"' || b == '\n' || b == '\\') break;
          ++n;
        }
        off_ += n;
        col_ += static_cast<int>(n);
      }
      if (eof()) return failAt(p, "chaîne non terminée");
      const auto b = static_cast<unsigned char>(src_[off_]);
      if (b == '\n') return failAt(p, "chaîne non terminée");
      if (b == '"') {
        const std::size_t end = off_;
        advanceBytes(1);
        if (!rewritten) return add(Kind::String, src_.substr(start, end - start), p.Line, p.Col);
        out_.owned.push_back(std::make_unique<const std::string>(std::move(contents)));
        return add(Kind::String, *out_.owned.back(), p.Line, p.Col);
      }
      if (b == '\\') return failAt(p, "échappement");
      if (b < 0x80) {  // tab and carriage return included
        if (rewritten) contents += static_cast<char>(b);
        advanceBytes(1);
        continue;
      }
      const Rune r = decodeRune(src_, off_);
      if (r.cp < 0 && !rewritten) {
        rewritten = true;
        contents.assign(src_.substr(start, off_ - start));
      }
      if (rewritten) {
        if (r.cp < 0) {
          appendRune(contents, 0xFFFD);
        } else {
          contents.append(src_.substr(off_, r.width));
        }
      }
      off_ += r.width;
      ++col_;
    }
  }

  void scanIdent() {
    const std::size_t start = off_;
    const std::size_t size = src_.size();
    std::size_t end = start + 1;
#ifdef __SSE2__
    // Sixteen bytes at a time: the length of a name without a branch per
    // byte (names end at unpredictable lengths).
    while (end + 16 <= size) {
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(src_.data() + end));
      const __m128i lower = _mm_or_si128(v, _mm_set1_epi8(0x20));
      const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(lower, _mm_set1_epi8('a' - 1)),
                                           _mm_cmplt_epi8(lower, _mm_set1_epi8('z' + 1)));
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(v, _mm_set1_epi8('0' - 1)),
                                          _mm_cmplt_epi8(v, _mm_set1_epi8('9' + 1)));
      const __m128i under = _mm_cmpeq_epi8(v, _mm_set1_epi8('_'));
      const unsigned in = static_cast<unsigned>(
          _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), under)));
      if (in != 0xFFFF) {
        end += static_cast<std::size_t>(__builtin_ctz(~in));
        goto done;
      }
      end += 16;
    }
#endif
    while (end < size && identContByte(static_cast<unsigned char>(src_[end]))) ++end;
#ifdef __SSE2__
  done:
#endif
    const std::string_view word = src_.substr(start, end - start);
    add(lookup(word), word, line_, col_);
    advanceBytes(end - start);
  }

  std::string_view path_;
  std::string_view src_;
  LexResult& out_;
  std::size_t off_ = 0;
  bool atLineStart_ = true;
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
  // Code runs 2.5 to 4 bytes a token: a list that had to grow would be
  // copied whole and touched twice, while room never used costs nothing.
  out.tokens.reserve(src.size() / 2 + 16);
  adviseHugePages(out.tokens.data(), out.tokens.capacity() * sizeof(Token));
  lexer lx(path, src, out);
  lx.run();
  if (lx.err_) {
    out.tokens = {};
    out.owned.clear();
    out.err = lx.err_;
    return out;
  }
  out.tokens.push_back(Token{Kind::EOF_, {}, lx.line_, lx.col_});
  return out;
}

}  // namespace qv
