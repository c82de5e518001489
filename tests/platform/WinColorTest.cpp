#include "WinColor.h"

#include <gtest/gtest.h>

namespace {

TEST(WinColor, RedIsTheLowByte)
{
    struct Case {
        int r, g, b;
        COLORREF c;
    } const cases[] = {
        {0, 0, 0, 0x000000u},       {255, 0, 0, 0x0000FFu},       {0, 255, 0, 0x00FF00u},
        {0, 0, 255, 0xFF0000u},     {220, 235, 255, 0xFFEBDCu},   {255, 255, 255, 0xFFFFFFu},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(RGB(c.r, c.g, c.b), c.c) << c.r << "," << c.g << "," << c.b;
        EXPECT_EQ(GetRValue(c.c), c.r) << c.c;
        EXPECT_EQ(GetGValue(c.c), c.g) << c.c;
        EXPECT_EQ(GetBValue(c.c), c.b) << c.c;
    }
    // Only the low byte of each part counts, and the top byte of a colour
    // is no part of it.
    EXPECT_EQ(RGB(0x1FF, -1, 0x100), 0x00FFFFu);
    EXPECT_EQ(GetBValue(0xFF123456u), 0x12);
}

} // namespace
