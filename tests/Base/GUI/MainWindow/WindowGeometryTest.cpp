// Geometry from the settings against the screens there are: never off-screen, never larger than
// the screen, never below the minimum where the screen allows it.
#include "Base/GUI/MainWindow/WindowGeometry.h"

#include <gtest/gtest.h>

using Base::GUI::MainWindow::fitWindowToScreens;
using QV::GP::Point;
using QV::GP::Rect;

// Runs two geometry functions over tables of screens, with positions and sizes passed by reference
// and rewritten in place. One corrects a stored window, the other chooses the window for a start
// with nothing stored. Screens are given as left, top, right and bottom edges, so Rect(1920, 0,
// 3200, 800) is 1280 wide. The first screen in a list is the primary one, and an empty list leaves
// both values untouched.
TEST(WindowGeometry, StoredGeometryIsFittedToTheScreens)
{
    const std::vector<Rect> screens = {Rect(0, 0, 1920, 1080), Rect(1920, 0, 3200, 800)};
    const Point minimum(1024, 685);
    // The size is settled before the position is held inside the chosen screen: far off-screen, x
    // becomes 0 and y becomes 1080 - 800 = 280. At x 5000 no screen matches, so the first is used
    // and x becomes 1920 - 1200 = 720.
    struct Case
    {
        const char* what;
        Point position, size, expectedPosition, expectedSize;
    } cases[] = {
        {"fits", {100, 50}, {1200, 800}, {100, 50}, {1200, 800}},
        {"on the second screen", {2000, 10}, {1100, 700}, {2000, 10}, {1100, 700}},
        {"below the minimum", {10, 10}, {640, 480}, {10, 10}, {1024, 685}},
        {"far off-screen", {-50000, 90000}, {1200, 800}, {0, 280}, {1200, 800}},
        {"larger than the desktop", {0, 0}, {100000, 100000}, {0, 0}, {1920, 1080}},
        {"negative size", {5, 5}, {-300, -1}, {5, 5}, {1024, 685}},
        {"a screen gone: moved onto the first", {5000, 0}, {1200, 700}, {720, 0}, {1200, 700}},
        {"the smaller screen wins over the minimum", {2000, 0}, {1600, 900}, {1920, 0}, {1280, 800}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        Point position = c.position;
        Point size = c.size;
        fitWindowToScreens(screens, minimum, position, size);
        EXPECT_EQ(position, c.expectedPosition);
        EXPECT_EQ(size, c.expectedSize);
    }
}

TEST(WindowGeometry, WithoutScreensNothingChanges)
{
    // Off-screen and below the minimum at once, so a correction of either value would show.
    Point position(-5, -5);
    Point size(10, 10);
    fitWindowToScreens({}, Point(1024, 685), position, size);
    EXPECT_EQ(position, Point(-5, -5));
    EXPECT_EQ(size, Point(10, 10));
}

TEST(WindowGeometry, TheFirstStartTakesThePrimaryScreen)
{
    const Point minimum(1024, 685);
    struct Case
    {
        const char* what;
        std::vector<Rect> screens;
        Point expectedPosition, expectedSize;
    } cases[] = {
        // The work area below the window's menu strip, as the window gives it.
        {"laptop", {Rect(0, 22, 1280, 800)}, {0, 22}, {1280, 778}},
        {"two screens: the primary one", {Rect(0, 22, 1920, 1080), Rect(1920, 0, 3200, 800)}, {0, 22}, {1920, 1058}},
        {"a primary right of the other", {Rect(1280, 22, 3200, 1080), Rect(0, 0, 1280, 1024)}, {1280, 22}, {1920, 1058}},
        {"a screen below the minimum", {Rect(0, 22, 800, 600)}, {0, 22}, {800, 578}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // These values differ from every expected result, so a call that changed nothing would
        // fail each case.
        Point position(0, 20), size(1024, 685);
        Base::GUI::MainWindow::firstStartGeometry(c.screens, minimum, position, size);
        EXPECT_EQ(position, c.expectedPosition);
        EXPECT_EQ(size, c.expectedSize);
    }
    Point position(3, 4), size(5, 6);
    Base::GUI::MainWindow::firstStartGeometry({}, minimum, position, size);
    EXPECT_EQ(position, Point(3, 4));
    EXPECT_EQ(size, Point(5, 6));
}
