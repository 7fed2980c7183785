#include "app/window_drag.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const wchar_t* tag;
  const wchar_t* className;
  bool hasClickHandler;
  bool drags;
};

constexpr Case kCases[] = {
    {/*tag=*/L"DIV", /*className=*/nullptr, /*hasClickHandler=*/false, /*drags=*/true},
    {L"SPAN", L"", false, true},
    {L"BODY", L"page", true, true},  // a click handler matters only on images
    {L"IMG", nullptr, false, true},
    {L"IMG", L"cplusplusnoscroll", false, true},  // images follow the click-handler rule only
    {L"IMG", nullptr, true, false},
    {L"img", nullptr, true, false},
    {L"INPUT", nullptr, false, false},
    {L"SELECT", nullptr, false, false},
    {L"BUTTON", nullptr, false, false},
    {L"LABEL", nullptr, false, false},
    {L"A", nullptr, false, false},
    {L"a", nullptr, false, false},
    {L"TEXTAREA", nullptr, false, false},
    {L"ABBR", nullptr, false, true},  // not a prefix match on "A"
    {L"DIV", L"cplusplusnoscroll", false, false},
    {L"DIV", L"left cplusplusnoscroll wide", false, false},
    {L"DIV", L"xcplusplusnoscrolly", false, false},  // a substring test
    {L"DIV", L"CPLUSPLUSNOSCROLL", false, true},     // case-sensitive
    {L"DIV", L"cplusplus noscroll", false, true},
};

TEST(IsDragSurface, TableOfElements) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    EXPECT_EQ(IsDragSurface(c.tag, c.className, c.hasClickHandler), c.drags);
  }
}

}  // namespace
