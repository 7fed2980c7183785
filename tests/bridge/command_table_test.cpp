/*
 * Checks that command names map to ids and back, with 0 for an unknown name and null for an id
 * outside the table.
 */
#include "bridge/command_table.h"

#include <gtest/gtest.h>

namespace {

TEST(LookUpCommand, NamesIgnoreAsciiCaseOnly) {
  struct Case {
    const wchar_t* name;
    DISPID id;
  };
  static constexpr Case kCases[] = {
      {L"quit", 1},           {L"QUIT", 1},          {L"qUiT", 1},
      {L"quit ", 0},          {L"quitx", 0},         {L"qui", 0},
      {L"shellexecute", 19},  {L"shellExecute", 19}, {L"SHELLEXECUTEPARAMS", 20},
      {L"createmembuf", 30},  {L"params", 5},        {L"", 0},
      {L"q\x0130it", 0},  // a non-ASCII capital is not folded
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    EXPECT_EQ(LookUpCommand(c.name), c.id);
  }
  // The round trip exposes a name listed under two ids, since the lookup can return only one of
  // them.
  for (DISPID id = kFirstCommand; id <= kCommandCount; ++id) {
    EXPECT_EQ(LookUpCommand(CommandName(id)), id);
  }
  EXPECT_EQ(CommandName(0), nullptr);
  EXPECT_EQ(CommandName(31), nullptr);
}

}  // namespace
