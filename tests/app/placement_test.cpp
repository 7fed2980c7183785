#include "app/shell_window.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  RECT adjusted;
  bool borderless;
  PlacementMetrics metrics;
  RECT expected;
};

// Caption 19 and dialog frame 3 at 96 dpi; 28 and 4 as the larger resolutions report them.
constexpr Case kCases[] = {
    // Borderless at 96 dpi: 525 - 19 - 3 = 503 high, centred on 1920x1080.
    {/*adjusted=*/{0, 0, 730, 525}, /*borderless=*/true, {96, 19, 3, 1920, 1080},
     /*expected=*/{595, 288, 730, 503}},
    // With frame: the adjusted rectangle starts negative; right and bottom are the size.
    {{-3, -22, 733, 528}, false, {96, 19, 3, 1920, 1080}, {592, 265, 733, 528}},
    {{0, 0, 730, 525}, true, {119, 19, 3, 1920, 1080}, {595, 288, 730, 503}},
    {{0, 0, 730, 525}, true, {120, 19, 3, 1920, 1080}, {595, 285, 730, 509}},
    {{0, 0, 730, 525}, true, {144, 28, 4, 1920, 1080}, {595, 285, 730, 509}},
    {{0, 0, 730, 525}, true, {192, 28, 4, 1920, 1080}, {595, 277, 730, 525}},
    {{0, 0, 730, 525}, true, {240, 28, 4, 1920, 1080}, {595, 269, 730, 541}},
    {{0, 0, 730, 525}, true, {600, 28, 4, 1920, 1080}, {595, 269, 730, 541}},
    {{0, 0, 730, 525}, true, {0, 19, 3, 1920, 1080}, {595, 288, 730, 503}},
    // Larger than the screen: negative position, division truncating toward zero.
    {{0, 0, 2001, 1200}, true, {96, 19, 3, 1920, 1080}, {-40, -49, 2001, 1178}},
    // Height 0 from the manifest goes negative, so the window is still shown.
    {{0, 0, 730, 0}, true, {96, 19, 3, 1920, 1080}, {595, 551, 730, -22}},
};

TEST(ComputeShellPlacement, TableOfCases) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(testing::Message() << "case " << (&c - kCases));
    const RECT r = ComputeShellPlacement(c.adjusted, c.borderless, c.metrics);
    EXPECT_EQ(r.left, c.expected.left);
    EXPECT_EQ(r.top, c.expected.top);
    EXPECT_EQ(r.right, c.expected.right);
    EXPECT_EQ(r.bottom, c.expected.bottom);
  }
}

}  // namespace
