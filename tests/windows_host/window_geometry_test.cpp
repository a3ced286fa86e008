#include "window_geometry.h"

#include <gtest/gtest.h>

namespace trivalo::host {
namespace {

TEST(WindowGeometryTest, ScalesByDpiOver96TruncatingTowardZero) {
    struct Case {
        int dpi;
        WindowRect logical;
        WindowRect physical;
    };
    const Case cases[] = {
        {96, {10, 10, 1280, 720}, {10, 10, 1280, 720}},
        {120, {10, 10, 1280, 720}, {12, 12, 1600, 900}},
        {144, {10, 10, 1280, 720}, {15, 15, 1920, 1080}},
        {168, {10, 10, 1280, 720}, {17, 17, 2240, 1260}},
        {120, {-7, -10, 1, 3}, {-8, -12, 1, 3}},
        {72, {-10, 10, 1281, 719}, {-7, 7, 960, 539}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dpi);
        EXPECT_EQ(scaleToDpi(c.logical, c.dpi), c.physical);
    }
}

}  // namespace
}  // namespace trivalo::host
