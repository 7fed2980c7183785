/*
 * Checks a fixed-size string buffer at its limits: an operation that does not fit must return
 * false and leave the text as it was, except AssignCut, which keeps the part that fits. A size of
 * N holds N - 1 characters and a terminator, so buffers of 8 and 4 units reach the edge with short
 * texts.
 */
#include "common/fixed_string.h"

#include <gtest/gtest.h>

namespace {

// A buffer of 8 units between two sentinel-filled guards, to catch any write past its end.
struct Guarded {
  wchar_t before[8];
  // Must stay between the two guards, since member order gives the memory order that makes an
  // overrun visible.
  FixedString<8> text;
  wchar_t after[8];
  Guarded() {
    wmemset(before, L'#', 8);
    wmemset(after, L'#', 8);
  }
  bool GuardsIntact() const {
    for (int i = 0; i < 8; ++i) {
      if (before[i] != L'#' || after[i] != L'#') return false;
    }
    return true;
  }
};

TEST(FixedString, AssignAndAppendRefuseWhatDoesNotFitAndKeepTheContent) {
  Guarded g;
  EXPECT_TRUE(g.text.Assign(L"abc"));
  EXPECT_FALSE(g.text.Append(L"defgh"));  // 3 + 5 > 7
  EXPECT_STREQ(g.text.c_str(), L"abc");
  EXPECT_TRUE(g.text.Append(L"defg"));  // exactly 7 characters
  EXPECT_STREQ(g.text.c_str(), L"abcdefg");
  EXPECT_FALSE(g.text.Append(L'x'));
  EXPECT_FALSE(g.text.Assign(L"12345678"));
  EXPECT_STREQ(g.text.c_str(), L"abcdefg");
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(FixedString, AssignCutKeepsWhatFitsAndSaysSo) {
  Guarded g;
  EXPECT_FALSE(g.text.AssignCut(L"0123456789"));
  EXPECT_STREQ(g.text.c_str(), L"0123456");
  EXPECT_EQ(g.text.Length(), 7u);
  EXPECT_TRUE(g.text.AssignCut(L"ok"));
  EXPECT_STREQ(g.text.c_str(), L"ok");
  EXPECT_TRUE(g.GuardsIntact());
}

TEST(FixedString, AddBackslashFollowsThePathRule) {
  FixedString<4> text;
  EXPECT_TRUE(text.AddBackslash());  // empty stays empty
  EXPECT_TRUE(text.IsEmpty());
  text.Assign(L"ab");
  EXPECT_TRUE(text.AddBackslash());
  EXPECT_STREQ(text.c_str(), L"ab\\");
  EXPECT_TRUE(text.AddBackslash());  // already there
  EXPECT_STREQ(text.c_str(), L"ab\\");
  text.Assign(L"abc");
  EXPECT_FALSE(text.AddBackslash());  // no room
  EXPECT_STREQ(text.c_str(), L"abc");
}

TEST(FixedString, BufferWrittenBySystemCallsIsReadBackBounded) {
  FixedString<4> text;
  wmemset(text.Buffer(), L'z', 4);  // a call that left no terminator
  // Puts the terminator in the last of the 4 units, so 3 of the z characters remain.
  text.Terminate();
  EXPECT_EQ(text.Length(), 3u);
  text.Truncate(1);
  EXPECT_STREQ(text.c_str(), L"z");
}

}  // namespace
