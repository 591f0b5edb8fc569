/*
 * Pins how language names and tokens map to each other. squash reduces spelling variants to one
 * key, exact accepts only a full match of a name or token, and resolve goes on to looser matches
 * before it settles on Plain Text.
 */
#include "model/lang.h"

#include <gtest/gtest.h>

TEST(Lang, TableShape) {
  auto rows = lang::rows();
  ASSERT_EQ(rows.size(), 71u);
  EXPECT_EQ(rows.front().name, "Plain Text");
  EXPECT_EQ(rows.back().token, "yaml");
}

TEST(Lang, Squash) {
  EXPECT_EQ(lang::squash(" Objective-C "), "objectivec");
  EXPECT_EQ(lang::squash("OBJECTIVE_C"), "objectivec");
  // The literal is split because a hex escape takes every hex digit after it, and B is one.
  EXPECT_EQ(lang::squash("a\xE3\x80\x80"
                         "B"),
            "ab");                                   // ideographic space
  EXPECT_EQ(lang::squash("\xC4\xB0"), "i\xCC\x87");  // full lower-casing of İ
}

TEST(Lang, Exact) {
  for (const char* s : {"Objective-C", "OBJECTIVE_C", "objective c", "objc"})
    EXPECT_EQ(lang::exact(s), "Objective-C") << s;
  EXPECT_EQ(lang::exact("c"), "C");
  EXPECT_EQ(lang::exact("Visual Basic"), "Visual Basic");
  EXPECT_EQ(lang::exact("vb"), "Visual Basic");
  EXPECT_FALSE(lang::exact("pyth"));
}

TEST(Lang, FromToken) {
  EXPECT_EQ(lang::from_token("js"), "JavaScript");
  EXPECT_EQ(lang::from_token("JavaScript"), "JavaScript");
  EXPECT_EQ(lang::from_token(""), "Plain Text");
  EXPECT_EQ(lang::from_token(" \t"), "Plain Text");
  // An unknown token comes back unchanged, while a blank one means Plain Text.
  EXPECT_EQ(lang::from_token("brainfuck"), "brainfuck");
  EXPECT_EQ(lang::from_token("shell"), "Shell");
}

TEST(Lang, ToToken) {
  EXPECT_EQ(lang::to_token("C++"), "cpp");
  // Case matters here: "c++" is not the listed name, so it passes through.
  EXPECT_EQ(lang::to_token("c++"), "c++");
  EXPECT_EQ(lang::to_token("Plain Text"), "plaintext");
  EXPECT_EQ(lang::to_token(""), "");
}

TEST(Lang, Resolve) {
  struct Case {
    const char* in;
    const char* out;
  };
  // "shell" gives Bash here although from_token gives Shell. "jvs" holds letters of JavaScript in
  // order, and " - " is empty once spaces and hyphens are dropped.
  for (const Case& c : {Case{"shell", "Bash"}, Case{"Shell", "Bash"}, Case{" SH-ELL", "Bash"},
                        Case{"py", "Python"}, Case{"pyth", "Python"}, Case{"jvs", "JavaScript"},
                        Case{"zzqx", "Plain Text"}, Case{"c", "C"}, Case{"", "Plain Text"},
                        Case{" - ", "Plain Text"}, Case{"types", "TypeScript"}})
    EXPECT_EQ(lang::resolve(c.in), c.out) << c.in;
}
