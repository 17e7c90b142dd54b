// What the toolkit's screenshot tests share on the X server: the fixture, the resource file each
// writes for its child run, the picture font of light blocks, a frameless window at the screen's
// corner and the grab that waits for it.
#pragma once

#include "KglTestSupport.h"
#include "kgl/src/Forms/Window_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/XvfbScreenshot.h"
#include "tests/uia/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace kgltest
{

class ScreenshotTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        QV::GP::FileTypeManager::init();
        WindowFixture::SetUp();
    }
    void TearDown() override
    {
        WindowFixture::TearDown();
        QV::GP::FileTypeManager::deInit();
        QV::GP::Region::deInit();
    }
};

struct ShotResource
{
    uint32_t type; // four characters, as 0x58544741 for "XTGA"
    uint32_t id;
    std::string bytes;
};

// Writes folder/<name>.vrc holding the resources, points the program's resources at the folder
// and registers the file with the module.
inline bool registerShotResources(const std::filesystem::path& folder, const std::string& name,
                                  const std::vector<ShotResource>& resources, QV::UIA::AppModule& module)
{
    QV::UIA::ResourceContainer writer;
    if (!writer.openWrite(
            QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(folder.string()) + ":" + name + ".vrc"), false))
        return false;
    for (const ShotResource& r : resources)
        writer.addResource(r.type, r.id, r.bytes.data(), r.bytes.size());
    writer.close();
    setenv("DISQORA_RESOURCES", folder.c_str(), 1);
    return module.registerResourceContainer(name.c_str());
}

// Font 1 drawn from picture 30: 256 glyphs 6 wide and 8 high, a light block at each printable
// character. The picture table (resource 0x504D2020, 1) is the caller's: it lists picture 30.
inline std::vector<ShotResource> blockFontResources()
{
    QV::UIA::Picture glyphs;
    glyphs.setSize(256 * 6, 8, true);
    glyphs.clear(0x00000000);
    for (int n = 33; n < 256; ++n)
        glyphs.fillArea(n * 6, 1, 5, 6, 0xFFE0E0E0);
    return {
        {0x58544741u, 30, tgaOf(glyphs)},
        {0x464D2020u, 1, Bytes().u32(3).s32(1).u32(1).u32(0).str()},
        {0x464E5420u, 1, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str()},
    };
}

// The folder beside the shot where the child run writes its resources, made.
inline std::filesystem::path shotResourceFolder(const char* output, const std::string& name)
{
    const std::filesystem::path folder = std::filesystem::path(output).parent_path() / (name + "-screenshot-resources");
    std::filesystem::create_directories(folder);
    return folder;
}

// The form the shot shows, width x height on a background colour, and its window, both drawing
// from resources where given.
inline void initShotForm(QV::KGL::Window<QV::UIA::PopupWindow>& window, QV::KGL::Form& form,
                         QV::KGL::ResourceManager* resources, int width, int height, uint32_t background)
{
    if (resources != nullptr)
    {
        window.setResourceManager(resources);
        form.setResourceManager(resources);
    }
    form.resize(QV::GP::Point(width, height));
    form.setBackgroundColor(background);
    form.init();
}

// Shows the window without a frame, its content at the screen's corner.
inline bool showFrameless(QV::KGL::Window<QV::UIA::PopupWindow>& window)
{
    QV::UIA::WindowBase::CreateData data;
    data.setRect(QV::GP::Rect(0, 0, 0, 0));
    data.setFlags(QV::UIA::WindowBase::CreateData::ePositionGiven |
                  QV::UIA::WindowBase::CreateData::eContentPosition);
    data.setStyle(0x80);
    if (!window.create(data))
        return false;
    window.show(true);
    return true;
}

// Grabs width x height pixels of the window's content once ready accepts them, into shot, and
// writes them to output for review; answers whether ready ever held.
template <class W>
bool grabShot(W& window, int width, int height, const std::function<bool(const std::vector<uint32_t>&)>& ready,
              const char* output, QV::UIA::Picture& shot)
{
    std::vector<uint32_t> pixels;
    const bool shown = xvfbshot::grabWhenShown(
        [&] {
            QV::GP::Point at(0, 0);
            window.toScreen(at);
            return at;
        },
        width, height, pixels, ready);
    shot.setSize(width, height, true);
    if (pixels.size() == size_t(width) * size_t(height))
        std::copy(pixels.begin(), pixels.end(), shot.getPixels());
    xvfbshot::writePPM(output, shot.getPixels(), width, height);
    return shown;
}

} // namespace kgltest
