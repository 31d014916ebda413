/*
 * Checks read_token and substitute_references. read_token takes one token off the front of
 * player.parameters, returns its TokenKind and the token text, and removes the token together with
 * the separators that follow it. substitute_references replaces %NAME% references with variable
 * values and repeats this on its own result, within a bound on rounds and on length. The
 * parameterised cases each start from a fresh player holding a few variables, and the named tests
 * cover self-reference, growth and long quoted strings.
 */
#include "player/engine/token_reader.h"

#include <gtest/gtest.h>

#include <ostream>

#include "player/engine/variable_access.h"
#include "support/test_names.h"

namespace glint::player {
namespace {

struct TokenCase {
  const char* parameters;
  // Passed to read_token; it decides whether a bare word is replaced by its variable's value.
  bool substitute;
  TokenKind kind;
  const char* token;
  const char* left;  // what the reader leaves in the parameter buffer
};

// Shown in the test list and in failures instead of the raw bytes.
void PrintTo(const TokenCase& c, std::ostream* out) { *out << '"' << c.parameters << '"'; }

class TokenReader : public ::testing::TestWithParam<TokenCase> {};

// A holds "5" and NAME holds "Ann" for every case.
TEST_P(TokenReader, ReadsOneTokenAndTheSeparatorsAfterIt) {
  const TokenCase& c = GetParam();
  Player player;
  store_set(player.variables, "A", "5");
  store_set(player.variables, "NAME", "Ann");
  player.parameters = c.parameters;
  std::string token;
  EXPECT_EQ(read_token(player, token, c.substitute), c.kind);
  EXPECT_EQ(token, c.token);
  EXPECT_EQ(player.parameters, c.left);
}

// Blanks, commas and tabs alone give kEnd. In 'it''s' the doubled quote is not an escape, so
// reading stops after "it". A quoted string substitutes %NAME% even when substitute is false. "=<"
// reads only "=", "@x" gives an empty string and consumes nothing, and "-x" is an operator while
// "-12" is a number. With substitution a word becomes its variable's value, kind kNumber for A's 5
// and kString for NAME or for an unset name. "c:\dir" reads c, which is unset, and leaves ":\dir".
INSTANTIATE_TEST_SUITE_P(
    Cases, TokenReader,
    ::testing::Values(TokenCase{"", true, TokenKind::kEnd, "", ""},
                      TokenCase{" ,, \t", true, TokenKind::kEnd, "", ""},
                      TokenCase{"\"a b\" rest", true, TokenKind::kString, "a b", "rest"},
                      TokenCase{"'it''s'", true, TokenKind::kString, "it", "'s'"},
                      TokenCase{"\"open", true, TokenKind::kString, "open", ""},
                      TokenCase{"\"%NAME%!\"", false, TokenKind::kString, "Ann!", ""},
                      TokenCase{"\"\",x", true, TokenKind::kString, "", "x"},
                      TokenCase{"<> 1", true, TokenKind::kCompare, "<>", "1"},
                      TokenCase{"@= 1", true, TokenKind::kCompare, "@=", "1"},
                      TokenCase{">=1", true, TokenKind::kCompare, ">=", "1"},
                      TokenCase{"=< 1", true, TokenKind::kCompare, "=", "< 1"},
                      TokenCase{"@x", true, TokenKind::kString, "", "@x"},
                      TokenCase{"+ 1", true, TokenKind::kOperator, "+", "1"},
                      TokenCase{"- 1", true, TokenKind::kOperator, "-", "1"},
                      TokenCase{"-x", true, TokenKind::kOperator, "-", "x"},
                      TokenCase{"-12 x", true, TokenKind::kNumber, "-12", "x"},
                      TokenCase{"42,x", true, TokenKind::kNumber, "42", "x"},
                      TokenCase{"a b", true, TokenKind::kNumber, "5", "b"},
                      TokenCase{"name", true, TokenKind::kString, "Ann", ""},
                      TokenCase{"unset", true, TokenKind::kString, "", ""},
                      TokenCase{"a b", false, TokenKind::kWord, "a", "b"},
                      TokenCase{"7up", true, TokenKind::kString, "7up", ""},
                      TokenCase{"c:\\dir", true, TokenKind::kString, "", ":\\dir"},
                      TokenCase{"x.gs", false, TokenKind::kWord, "x", ".gs"},
                      TokenCase{"; VARSET", true, TokenKind::kString, "", "; VARSET"},
                      TokenCase{"_a", false, TokenKind::kWord, "", "_a"}),
    [](const auto& info) { return glint::test::case_name(info.index, info.param.parameters); });

struct SubstitutionCase {
  const char* text;
  const char* result;
};

// Shown in the test list and in failures instead of the raw bytes.
void PrintTo(const SubstitutionCase& c, std::ostream* out) { *out << '"' << c.text << '"'; }

class Substitution : public ::testing::TestWithParam<SubstitutionCase> {};

TEST_P(Substitution, ReplacesReferencesByValues) {
  Player player;
  // PCT holds a lone percent sign, so substituting it can create a new reference.
  store_set(player.variables, "A", "1");
  store_set(player.variables, "B", "2");
  store_set(player.variables, "PCT", "%");
  EXPECT_EQ(substitute_references(player, GetParam().text), GetParam().result);
}

// Names ignore case. A percent sign that starts no complete reference is kept, so "%%A%" gives
// "%1". An unset name gives nothing. "%PCT%A%" first becomes "%A%", and a further round turns that
// into "1".
INSTANTIATE_TEST_SUITE_P(
    Cases, Substitution,
    ::testing::Values(SubstitutionCase{"%A%", "1"}, SubstitutionCase{"%A%-%B%", "1-2"},
                      SubstitutionCase{"%A%%B%", "12"}, SubstitutionCase{"%a% and %b%", "1 and 2"},
                      SubstitutionCase{"50%", "50%"}, SubstitutionCase{"%", "%"},
                      SubstitutionCase{"%%A%", "%1"}, SubstitutionCase{"x%UNSET%y", "xy"},
                      SubstitutionCase{"%% %A", "%% %A"}, SubstitutionCase{"%PCT%A%", "1"}),
    [](const auto& info) { return glint::test::case_name(info.index, info.param.text); });

TEST(Substitution, StopsOnValuesThatReferToThemselves) {
  Player player;
  store_set(player.variables, "A", "%A%x");
  store_set(player.variables, "P", "%Q%");
  store_set(player.variables, "Q", "%P%");
  // Each round adds one x, so after kMaxSubstitutions rounds the reference is still there,
  // followed by that many x.
  EXPECT_EQ(substitute_references(player, "%A%"), "%A%" + std::string(kMaxSubstitutions, 'x'));
  // P and Q refer to each other, and the text ends back at "%P%" when the rounds run out.
  EXPECT_EQ(substitute_references(player, "%P%"), "%P%");
}

TEST(Substitution, StopsOnceTheTextIsTooLong) {
  Player player;
  // Each round doubles the text; the bound keeps it finite.
  store_set(player.variables, "D", std::string(5000, 'y') + "%D% %D%");
  const std::string result = substitute_references(player, "%D%");
  // The length is checked after a round, so the result passes the bound by less than one round's
  // growth.
  EXPECT_GT(result.size(), kMaxSubstitutedBytes);
  EXPECT_LT(result.size(), kMaxSubstitutedBytes + 6000);
}

TEST(Substitution, EveryReferenceOfAFullLineIsReplaced) {
  Player player;
  store_set(player.variables, "A", "ab");
  std::string text;
  for (int i = 0; i < 255; ++i) text += "%A%";
  // 255 references of three bytes make a 765-byte line, and each becomes "ab", giving 510 bytes.
  EXPECT_EQ(substitute_references(player, text).size(), 255u * 2u);
}

TEST(Substitution, QuotedStringsAreNotCutAt255Bytes) {
  Player player;
  const std::string long_text(600, 'q');
  store_set(player.variables, "L", long_text);
  player.parameters = "\"<%L%>\"";
  std::string token;
  EXPECT_EQ(read_token(player, token, true), TokenKind::kString);
  // The quoted string becomes 602 bytes: the 600-byte value between the two brackets.
  EXPECT_EQ(token, "<" + long_text + ">");
}

}  // namespace
}  // namespace glint::player
