// The browser's program tests: the program started on a collection of sox-made tracks under the
// X server, and what they read off its screen (pixels, the track list's heading) and click.
// Include it last: the X server's header brings Xlib's macros.
#pragma once

#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/support/TempFolderTest.h"
#include "tests/uia/ScreenGrab.h"
// Xlib's macros last: they clash with names of the headers above.
#include "tests/Base/GUI/ProgramOnXServer.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace browsertest
{

constexpr uint32_t kListHeading = 0xff4a5051;
// The tree's first screen row below the list heading's top: the back and forward buttons and the
// search field take the row above it.
constexpr int kTreeTop = 24;
constexpr uint32_t kListRow = 0xff3e4344;
// Right of the top nodes' icons, left of their text.
constexpr int kTreeTextLeft = 40;

class ProgramScreen : public TempFolderTest
{
protected:
    void click(int x, int y)
    {
        testsupport::runCommand({"xdotool", "mousemove", std::to_string(x), std::to_string(y), "click", "1"});
    }
    // An xdotool command, then a moment for the program to take it in.
    void xdo(const std::vector<std::string>& args)
    {
        std::vector<std::string> argv{"xdotool"};
        argv.insert(argv.end(), args.begin(), args.end());
        testsupport::runCommand(argv);
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    // The pointer moved to the point, then a click of that button, each taken in.
    void clickAt(int x, int y, const char* button = "1")
    {
        xdo({"mousemove", std::to_string(x), std::to_string(y)});
        xdo({"click", button});
    }
    uint32_t at(const std::vector<uint32_t>& pixels, int x, int y) const
    {
        return pixels[size_t(y) * size_t(m_iWidth) + size_t(x)];
    }
    // The screen's top row of the track list's heading, -1 while it is not drawn.
    int headingTop(const std::vector<uint32_t>& pixels) const
    {
        for (int y = m_iHeight / 3; y < m_iHeight; ++y)
            if (at(pixels, 600, y) == kListHeading && at(pixels, 600, y + 4) == kListHeading)
                return y;
        return -1;
    }
    // The tree's rows below the list heading's top: the screen row at the middle of each node
    // line, found by the first text line of the top nodes and their pitch; empty when fewer than
    // two lines show.
    std::vector<int> treeRows(const std::vector<uint32_t>& pixels, int top, int rows) const
    {
        auto bright = [&](int px, int y) { return ((at(pixels, px, y) >> 8) & 0xFF) > 0x80; };
        std::vector<int> lines;
        bool inText = false;
        for (int y = top + kTreeTop; y < top + 120; ++y)
        {
            bool text = false;
            for (int px = 36; px < 48 && !text; ++px)
                text = bright(px, y);
            if (text && !inText)
                lines.push_back(y);
            inText = text;
        }
        std::vector<int> middles;
        if (lines.size() < 2)
            return middles;
        const int pitch = lines[1] - lines[0];
        for (int row = 0; row < rows; ++row)
            middles.push_back(lines[0] + row * pitch + pitch / 2 - 2);
        return middles;
    }
    bool grab(std::vector<uint32_t>& pixels) { return screengrab::grab(0, 0, m_iWidth, m_iHeight, pixels); }
    // The program started on a collection of that many sox-made tracks (with further settings
    // entries and environment variables), until its main window shows.
    ::testing::AssertionResult start(int tracks, const std::string& extraSettings = {},
                                     const std::vector<std::string>& environment = {})
    {
        const std::filesystem::path home = m_dir.path() / "home";
        if (!browsertest::writeCollection(home / "Disqora3", tracks))
            return ::testing::AssertionFailure() << "the collection could not be made";
        m_x.emplace();
        if (!m_x->open())
            return ::testing::AssertionFailure() << "no X server";
        m_program = std::make_unique<programtest::Program>(home, m_iWidth, m_iHeight, extraSettings, environment);
        if (!programtest::waitFor([&] { return m_program->running() && m_x->findWindow("Disqora 3") != 0; }, 120))
            return ::testing::AssertionFailure() << "the main window never showed";
        return ::testing::AssertionSuccess();
    }
    // Waits until the collection shows (the heading, then rows of tracks under it); the heading's
    // top row, or -1 when it never showed.
    int waitForList(std::vector<uint32_t>& pixels)
    {
        int top = -1;
        programtest::waitFor(
            [&] { return grab(pixels) && (top = headingTop(pixels)) >= 0 && at(pixels, 600, top + 30) == kListRow; }, 60);
        return at(pixels, 600, std::max(top, 0) + 30) == kListRow ? top : -1;
    }

    // The first pixel rows of the tree's top nodes' text under the heading's top row, found at
    // their first letters (capitals without descenders, so lines never touch), right of the top
    // nodes' icons.
    std::vector<int> treeLines(const std::vector<uint32_t>& pixels, int top, int rows) const
    {
        auto bright = [&](int px, int y) { return ((at(pixels, px, y) >> 8) & 0xFF) > 0x80; };
        int left = 200;
        for (int y = top + kTreeTop; y < top + rows; ++y)
            for (int px = kTreeTextLeft; px < left; ++px)
                if (bright(px, y))
                    left = px;
        std::vector<int> lines;
        bool inText = false;
        for (int y = top + kTreeTop; y < top + rows; ++y)
        {
            bool text = false;
            for (int px = left; px < left + 5 && !text; ++px)
                text = bright(px, y);
            if (text && !inText)
                lines.push_back(y);
            inText = text;
        }
        return lines;
    }

    int m_iWidth = 1280;
    int m_iHeight = 800;
    std::optional<programtest::XServer> m_x;
    std::unique_ptr<programtest::Program> m_program;
};

} // namespace browsertest
