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

// The main window's place at 10, 10 leaves its bottom and right edges off a screen of its own
// size, where no window manager moves it (an X server without one): the last rows of a sheet
// along its bottom were never seen.
TEST(WindowGeometryTest, AWindowThatFitsItsScreenIsMovedInsideItAndOnlyThen) {
    struct Case {
        const char* what;
        WindowRect window;
        WindowRect available;
        WindowRect placed;
    };
    const Case cases[] = {
        {"inside already", {10, 10, 1280, 720}, {0, 0, 1920, 1080}, {10, 10, 1280, 720}},
        {"a screen of the window's size", {10, 10, 1280, 720}, {0, 0, 1280, 720}, {0, 0, 1280, 720}},
        {"a panel at the top", {10, 10, 1280, 720}, {0, 32, 1366, 736}, {10, 32, 1280, 720}},
        {"past the far edges", {900, 500, 1280, 720}, {0, 0, 1920, 1080}, {640, 360, 1280, 720}},
        {"a screen to the right of the first", {10, 10, 1280, 720}, {1920, 0, 1920, 1080}, {1920, 10, 1280, 720}},
        {"a screen lower than the window", {10, 10, 1280, 720}, {0, 0, 1366, 700}, {10, 10, 1280, 720}},
        {"a narrower screen", {10, 10, 1280, 720}, {0, 0, 800, 1024}, {10, 10, 1280, 720}},
        {"no screen known", {10, 10, 1280, 720}, {0, 0, 0, 0}, {10, 10, 1280, 720}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(moveInside(c.window, c.available), c.placed);
    }
}

}  // namespace
}  // namespace trivalo::host
