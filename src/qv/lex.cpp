#include "qv/lex.h"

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

class lexer {
 public:
  lexer(std::string_view path, std::string_view src, LexResult& out)
      : path_(path), src_(src), out_(out) {}

  void run() {
    while (!err_ && !eof()) {
      if (badUTF8()) {
        fail("UTF-8 invalide");
        return;
      }
      switch (src_[off_]) {
        case ' ':
          if (atLineStart_) {
            scanIndent();
          } else {
            advance();
          }
          break;
        case '\t':
          fail("tabulation refusée");
          return;
        case '\n':
          add(Kind::Newline, {}, pos());
          advance();
          break;
        case '\r': {
          add(Kind::Newline, {}, pos());
          advance();
          if (!eof() && src_[off_] == '\n') {
            advance();
          } else {
            ++line_;
            col_ = 1;
            atLineStart_ = true;
          }
          break;
        }
        case '#':
          fail("commentaire //");
          return;
        default:
          scanToken();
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
  bool badUTF8() const {
    return static_cast<unsigned char>(src_[off_]) >= 0x80 && decodeRune(src_, off_).cp < 0;
  }
  void advance() {
    const auto b = static_cast<unsigned char>(src_[off_]);
    off_ += b < 0x80 ? 1 : decodeRune(src_, off_).width;
    if (b == '\n') {
      ++line_;
      col_ = 1;
      atLineStart_ = true;
      return;
    }
    ++col_;
    atLineStart_ = false;
  }
  // Consumes n characters known to be one byte each and not line feeds.
  void advanceBytes(std::size_t n) {
    off_ += n;
    col_ += static_cast<int>(n);
    atLineStart_ = false;
  }
  void add(Kind k, std::string_view lit, Pos p) { out_.tokens.push_back(Token{k, lit, p.Line, p.Col}); }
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
    std::size_t n = 0;
    while (off_ + n < src_.size() && src_[off_ + n] == ' ') ++n;
    advanceBytes(n);
    if (n % 2 != 0) failAt({line, 1}, "indentation impaire");
  }

  // One- or two-character operator: `two` when '=' follows, else `one`.
  void compound(Kind one, Kind two, Pos p) {
    const std::size_t start = off_;
    advance();
    if (peekByte(0) == '=') {
      advance();
      add(two, src_.substr(start, 2), p);
      return;
    }
    add(one, src_.substr(start, 1), p);
  }

  void scanToken() {
    const Pos p = pos();
    const std::size_t start = off_;
    const int32_t c = peek();
    const int next = peekByte(1);
    switch (c) {
      case '(':
      case ')':
      case '{':
      case '}':
      case '[':
      case ']':
      case ',':
      case '.': {
        static constexpr std::string_view chars = "(){}[],.";
        static constexpr Kind kinds[] = {Kind::LParen, Kind::RParen, Kind::LBrace, Kind::RBrace,
                                         Kind::LBrack, Kind::RBrack, Kind::Comma,  Kind::Dot};
        advance();
        add(kinds[chars.find(static_cast<char>(c))], src_.substr(start, 1), p);
        return;
      }
      case '!':
        return compound(Kind::Not, Kind::Ne, p);
      case '=':
        return compound(Kind::Assign, Kind::Eq, p);
      case '<':
        return compound(Kind::Lt, Kind::Le, p);
      case '>':
        return compound(Kind::Gt, Kind::Ge, p);
      case '+':
        return compound(Kind::Plus, Kind::PlusAssign, p);
      case '*':
        return compound(Kind::Star, Kind::StarAssign, p);
      case '%':
        return compound(Kind::Percent, Kind::PercentAssign, p);
      case '-':
        if (next == '>') return failAt(p, "le résultat suit les paramètres");
        return compound(Kind::Minus, Kind::MinusAssign, p);
      case ':':
        if (next == ':') return failAt(p, "on écrit func");
        return compound(Kind::Colon, Kind::Define, p);
      case '&':
        if (next != '&') return failAt(p, "on écrit &&");
        advance();
        advance();
        return add(Kind::AndAnd, src_.substr(start, 2), p);
      case '|':
        if (next != '|') return failAt(p, "on écrit ||");
        advance();
        advance();
        return add(Kind::OrOr, src_.substr(start, 2), p);
      case '/':
        if (next == '/') return skipComment();
        if (next == '*') return failAt(p, "commentaire //");
        return compound(Kind::Slash, Kind::SlashAssign, p);
      case '"':
        return scanString(p);
      default:
        break;
    }
    if (isDigit(c)) return scanInt(p);
    if (isIdentStart(c)) return scanIdent(p);
    failAt(p, "caractère inattendu %s", quoteRune(c));
  }

  // From the first "/" to the line break or the end; invalid bytes are left
  // for the main loop to report.
  void skipComment() {
    while (!eof()) {
      const auto b = static_cast<unsigned char>(src_[off_]);
      if (b == '\n' || b == '\r') return;
      if (b < 0x80) {
        advanceBytes(1);
        continue;
      }
      const Rune r = decodeRune(src_, off_);
      if (r.cp < 0) return;
      off_ += r.width;
      ++col_;
    }
  }

  void scanInt(Pos p) {
    const std::size_t start = off_;
    std::size_t n = 0;
    while (start + n < src_.size() && isDigit(static_cast<unsigned char>(src_[start + n]))) ++n;
    advanceBytes(n);
    if (!eof() && isIdentCont(peek())) return failAt(p, "entier mal formé");
    add(Kind::Int, src_.substr(start, n), p);
  }

  void scanString(Pos p) {
    advance();  // the opening quote
    const std::size_t start = off_;
    // Filled only once an invalid byte forces the contents to differ from
    // the source; until then the literal views the source.
    bool rewritten = false;
    std::string contents;
    while (true) {
      if (eof()) return failAt(p, "chaîne non terminée");
      const auto b = static_cast<unsigned char>(src_[off_]);
      if (b == '\n') return failAt(p, "chaîne non terminée");
      if (b == '"') {
        const std::size_t end = off_;
        advanceBytes(1);
        if (!rewritten) return add(Kind::String, src_.substr(start, end - start), p);
        out_.owned.push_back(std::make_unique<const std::string>(std::move(contents)));
        return add(Kind::String, *out_.owned.back(), p);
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

  void scanIdent(Pos p) {
    const std::size_t start = off_;
    std::size_t n = 0;
    while (start + n < src_.size() && isIdentCont(static_cast<unsigned char>(src_[start + n]))) ++n;
    advanceBytes(n);
    const std::string_view word = src_.substr(start, n);
    add(lookup(word), word, p);
  }

  std::string_view path_;
  std::string_view src_;
  LexResult& out_;
  std::size_t off_ = 0;
  bool atLineStart_ = true;
};

}  // namespace

LexResult Lex(std::string_view path, std::string_view src) {
  if (src.starts_with("\xEF\xBB\xBF")) src.remove_prefix(3);
  LexResult out;
  // Code runs 2.5 to 4 bytes a token: a list that had to grow would be
  // copied whole and touched twice, while room never used costs nothing.
  out.tokens.reserve(src.size() / 2 + 16);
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
