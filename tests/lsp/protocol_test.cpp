// Tables for the wire helpers: JSON validity, member names, typed decodes,
// header values and message encoding.
#include "lsp/protocol.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

TEST(ValidJSON, Table) {
  // Each row pairs a text with the verdict wanted. The strings show that validity concerns syntax
  // only: bad UTF-8 and lone surrogates pass because decoding can replace them, while a raw
  // control byte is refused. The last two rows nest 100000 arrays, once closed and once left open.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"{}", true},
      {" [1, -2.5e+3, true, false, null, \"s\", {\"a\": []}] ", true},
      {"\"\xFF\"", true},           // invalid UTF-8 is replaced on decode
      {R"("\ud800")", true},        // so is a lone surrogate half
      {"\"a\x01\"", false},         // control byte
      {"{\"a\":1,}", false},
      {"[1,]", false},
      {"{\"a\" 1}", false},
      {"{1:2}", false},
      {"01", false},
      {"1.", false},
      {"-", false},
      {"tru", false},
      {"{} {}", false},
      {"", false},
      {R"("\x")", false},
      {R"("\u12")", false},
      {std::string(100000, '[') + std::string(100000, ']'), true},  // no recursion
      {std::string(100000, '['), false},
  };
  // Cutting the text to 40 bytes keeps a failure on the 100000-bracket rows readable.
  for (const auto& [text, ok] : cases) EXPECT_EQ(lsp::validJSON(text), ok) << text.substr(0, 40);
}

TEST(NameMatches, Table) {
  struct Case {
    std::string key, field;
    bool match;
  };
  // Matching folds case beyond ASCII, so lengths cannot be compared first: the Kelvin sign takes
  // three bytes in UTF-8 where k takes one. Accents are not folded, and a prefix or a trailing
  // blank is no match.
  const std::vector<Case> cases = {
      {"uri", "uri", true},         {"URI", "uri", true},         {"Uri", "uri", true},
      {"uri ", "uri", false},       {"ur", "uri", false},         {"textdocument", "textDocument", true},
      {"\u212Aey", "key", true},    // Kelvin sign folds to k
      {"po\u017Fition", "position", true},  // long s folds to s
      {"\u00E9", "e", false},
  };
  for (const Case& c : cases) EXPECT_EQ(lsp::nameMatches(c.key, c.field), c.match) << c.key;
}

TEST(DecodeString, Table) {
  struct Case {
    std::string raw;
    bool ok;
    std::string out;
  };
  // A surrogate pair joins into one character: D83D and DE00 give 0x10000 + 0x3D * 0x400 + 0x200 =
  // 0x1F600. An unpaired half becomes one U+FFFD and the escape after it is still decoded, so the
  // A survives. Invalid raw bytes here give one U+FFFD per byte.
  const std::vector<Case> cases = {
      {R"("plain")", true, "plain"},
      {R"("a\"b\\c\/d\b\f\n\r\t")", true, "a\"b\\c/d\b\f\n\r\t"},
      {R"("\u00e9\u20AC")", true, "é€"},
      {R"("\ud83d\ude00")", true, "😀"},
      {R"("\ud83dx")", true, "\uFFFDx"},
      {R"("\ude00\ud83d")", true, "\uFFFD\uFFFD"},
      {R"("\ud83d\u0041")", true, "\uFFFDA"},
      {"\"a\xFF\xC3\"", true, "a\uFFFD\uFFFD"},
      {"\"\xED\xA0\x80\"", true, "\uFFFD\uFFFD\uFFFD"},  // an encoded surrogate half
      {"null", true, "kept"},
      {"5", false, "kept"},
      {"{}", false, "kept"},
  };
  for (const Case& c : cases) {
    // The preset value shows that null succeeds without touching the output, and that a failed
    // decode leaves it alone too.
    std::string out = "kept";
    EXPECT_EQ(lsp::decodeString(c.raw, out), c.ok) << c.raw;
    EXPECT_EQ(out, c.out) << c.raw;
  }
}

TEST(DecodeInt, Table) {
  struct Case {
    std::string raw;
    bool ok;
    int64_t out;
  };
  // Only integer notation within 64 bits is accepted. 1.0 and 1e2 are refused although their
  // values are whole, and one past the maximum fails instead of wrapping.
  const std::vector<Case> cases = {
      {"0", true, 0},
      {"-12", true, -12},
      {"9223372036854775807", true, INT64_MAX},
      {"-9223372036854775808", true, INT64_MIN},
      {"9223372036854775808", false, 7},
      {"1.0", false, 7},
      {"1e2", false, 7},
      {"\"1\"", false, 7},
      {"true", false, 7},
      {"null", true, 7},
  };
  for (const Case& c : cases) {
    int64_t out = 7;
    EXPECT_EQ(lsp::decodeInt(c.raw, out), c.ok) << c.raw;
    EXPECT_EQ(out, c.out) << c.raw;
  }
}

TEST(ContentLength, Table) {
  // Blanks around the number are trimmed, including the no-break space and the em space, but not
  // blanks inside it. A negative length is returned as a number, so callers cannot take a present
  // value to be usable as a size.
  const std::vector<std::pair<std::string, std::optional<int64_t>>> cases = {
      {" 17", 17},
      {"17", 17},
      {"\t17 \t", 17},
      {"+17", 17},
      {"-17", -17},
      {"0", 0},
      {"9223372036854775807", INT64_MAX},
      {"9223372036854775808", std::nullopt},
      {"-9223372036854775808", INT64_MIN},
      {"-9223372036854775809", std::nullopt},
      {"", std::nullopt},
      {" ", std::nullopt},
      {"+", std::nullopt},
      {"1 7", std::nullopt},
      {"0x10", std::nullopt},
      {"1_000", std::nullopt},
      {"\u00a017\u2003", 17},
  };
  for (const auto& [value, want] : cases) EXPECT_EQ(lsp::contentLength(value), want) << value;
}

TEST(DecodeMessage, Table) {
  struct Case {
    std::string body;
    bool ok;
    std::string id, method, params;
  };
  // The id and params are kept as raw JSON text: 1.50 stays 1.50, and a null id gives "null" where
  // an absent one gives an empty string. The method is decoded, so null and absent look the same
  // there.
  const std::vector<Case> cases = {
      {R"({"jsonrpc":"2.0","id":1,"method":"m","params":{"a": 1}})", true, "1", "m", R"({"a": 1})"},
      {R"({"id" :  1.50 , "method":"m"})", true, "1.50", "m", ""},
      {R"({"id":null})", true, "null", "", ""},
      {R"({"Id":"x","MeThOd":"m","PARAMS":null})", true, R"("x")", "m", "null"},
      {R"({"method":"a","method":"b"})", true, "", "b", ""},  // the last one wins
      {R"({"method":null})", true, "", "", ""},
      {"null", true, "", "", ""},
      {R"({"method":1})", false, "", "", ""},
      {R"({"jsonrpc":{}})", false, "", "", ""},
      {"[]", false, "", "", ""},
      {"7", false, "", "", ""},
      {"{", false, "", "", ""},
  };
  for (const Case& c : cases) {
    lsp::InMessage m;
    EXPECT_EQ(lsp::decodeMessage(c.body, m), c.ok) << c.body;
    // After a failed decode the members are not compared; the empty strings in those rows are only
    // fillers.
    if (!c.ok) continue;
    EXPECT_EQ(m.ID, c.id) << c.body;
    EXPECT_EQ(m.Method, c.method) << c.body;
    EXPECT_EQ(m.Params, c.params) << c.body;
  }
}

TEST(DecodeParams, Changes) {
  lsp::ChangeParams p;
  ASSERT_TRUE(lsp::decode(
      R"({"textDocument":{"uri":"u"},"contentChanges":[{"text":"a"},null,)"
      R"({"range":{"start":{"line":1,"character":2},"end":{"line":3,"character":4}},"rangeLength":9,"text":"b"}]})",
      p));
  EXPECT_EQ(p.TextDocument.URI, "u");
  // The null element still counts as a change, with no range and empty text. The size must be
  // asserted before the elements are indexed.
  ASSERT_EQ(p.ContentChanges.size(), 3u);
  EXPECT_FALSE(p.ContentChanges[0].range);
  EXPECT_EQ(p.ContentChanges[0].Text, "a");
  EXPECT_FALSE(p.ContentChanges[1].range);
  EXPECT_EQ(p.ContentChanges[1].Text, "");
  ASSERT_TRUE(p.ContentChanges[2].range);
  EXPECT_EQ(*p.ContentChanges[2].range, (lsp::Range{{1, 2}, {3, 4}}));
  EXPECT_EQ(p.ContentChanges[2].Text, "b");

  // The wrong type sits deeper from row to row, in the array, an element, its range, then a line
  // number, and each must fail the whole decode.
  const std::vector<std::string> bad = {
      "",
      R"({"contentChanges":{}})",
      R"({"contentChanges":[5]})",
      R"({"contentChanges":[{"range":[]}]})",
      R"({"contentChanges":[{"range":{"start":{"line":-1.5}}}]})",
      R"({"textDocument":{"uri":null},"contentChanges":[{"text":1}]})",
  };
  for (const std::string& b : bad) {
    lsp::ChangeParams q;
    EXPECT_FALSE(lsp::decode(b, q)) << b;
  }
}

TEST(EncodeMessage, Members) {
  lsp::OutMessage n;
  n.Method = "m";
  // Params is JSON text already, so it must appear as an object in the output, not as a quoted
  // string.
  n.Params = R"({"x":1})";
  EXPECT_EQ(lsp::encodeMessage(n), R"({"jsonrpc":"2.0","method":"m","params":{"x":1}})");
  lsp::OutMessage r;
  // The id is written back exactly as given; passing it through a number could turn 1.0 into
  // another spelling.
  r.ID = "1.0";
  // The ordered type keeps z before a, where plain nlohmann::json would sort them. The stray byte
  // must come out as U+FFFD, since dump throws on invalid UTF-8 by default.
  r.Result = nlohmann::ordered_json{{"z", 1}, {"a", "\xFF"}};
  EXPECT_EQ(lsp::encodeMessage(r), "{\"jsonrpc\":\"2.0\",\"id\":1.0,\"result\":{\"z\":1,\"a\":\"\xEF\xBF\xBD\"}}");
  // With no ID set, the id member is left out rather than written as null.
  lsp::OutMessage e;
  e.Error = lsp::RpcError{-32603, "bad \"x\""};
  EXPECT_EQ(lsp::encodeMessage(e), R"({"jsonrpc":"2.0","error":{"code":-32603,"message":"bad \"x\""}})");
}

}  // namespace
