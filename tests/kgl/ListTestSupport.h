// The list tests' window: a picture font of 10 x 7 glyphs, each filled with the colour of its
// code (picture 30, font 1), an icon strip, and a headless window showing one logging form.
#pragma once

#include "FormContainerSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/ResourceManager_KGL.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace kgltest
{

class ListWindowTest : public KglTest
{
protected:
    // Glyphs below firstGlyph stay clear; icons become picture iconID, a strip of iconCount frames.
    void openListWindow(int firstGlyph, uint32_t iconID, QV::UIA::Picture& icons, uint32_t iconCount,
                        QV::GP::Point formSize)
    {
        QV::UIA::Picture glyphs;
        fill(glyphs, 2560, 7, 0);
        for (int n = firstGlyph; n < 256; ++n)
            glyphs.fillArea(n * 10, 0, 10, 7, 0xFF000000u | static_cast<uint32_t>(n));
        addPicture(30, glyphs);
        addPicture(iconID, icons);
        add("PM  ", 1,
            Bytes()
                .u32(3)
                .s32(2)
                .u32(30)
                .properties(false, 1, 1, 0, 0, 0, 0, 0)
                .u32(iconID)
                .properties(false, 1, iconCount, 0, 0, 0, 0, 0)
                .str());
        add("FM  ", 1, Bytes().u32(3).s32(1).u32(1).u32(0).str());
        add("FNT ", 1, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_pWindow = std::make_unique<HeadlessWindow>();
        m_pWindow->setResourceManager(&m_resources);
        m_pForm = std::make_unique<LogForm>("f", &m_formLog, formSize);
        m_pForm->setResourceManager(&m_resources);
        m_pForm->init();
        m_pWindow->getFormManager()->addForm(m_pForm.get(), true);
    }
    // With picture 41: two 6 x 6 icons, green 0xFF00C000 and 0xFF00C001.
    void openListWindow(int firstGlyph, QV::GP::Point formSize)
    {
        QV::UIA::Picture icons;
        fill(icons, 6, 12, 0);
        icons.fillArea(0, 0, 6, 6, 0xFF00C000);
        icons.fillArea(0, 6, 6, 6, 0xFF00C001);
        openListWindow(firstGlyph, 41, icons, 2, formSize);
    }
    void TearDown() override
    {
        m_pWindow.reset();
        m_pForm.reset();
        m_resources.deInit();
        KglTest::TearDown();
    }

    std::vector<std::string> m_formLog;
    QV::KGL::ResourceManager m_resources;
    std::unique_ptr<HeadlessWindow> m_pWindow;
    std::unique_ptr<LogForm> m_pForm;
};

} // namespace kgltest
