// The track editor headless: its form built from the skin the build made, over an application with
// a collection (its lookup maps feed the name menus), a scheduler that queues without running and
// the file types the tag handlers need.
#pragma once

#include "Base/GUI/Browser/BrowserTrackEdit.h"
#include "collection/ContentEntryTrack.h"
#include "collection/Scheduler.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"
#include "gp/src/FileTypeManager.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PanelSubFormControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/Base/GUI/Browser/CollectionFixture.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace browsertest
{

// Gives tests a track editor with a live form and no running program. EditorApp owns the
// collection list and the scheduler that the editor asks its application for, and addTrack puts
// entries into that list. TrackEditFixture sets up the file types once per suite, and the region,
// control classes and skin resources for each test. makeEditor then ties an editor to these
// resources and this application. The editor gets plain pointers to both, so it has to be gone
// before the fixture is.
class EditorApp : public CollectionApp
{
public:
    EditorApp() : m_scheduler(this)
    {
        SmartPtr<ContentCollection> none;
        m_collectionList = ContentList::create(this, eContentListTypeSet, m_collectionManager, none);
    }
    // Members die in reverse order of declaration, so without this reset m_scheduler would go
    // before the list's reference is dropped.
    ~EditorApp() override { m_collectionList.reset(); }
    SmartPtr<ContentCollection> getCollection() override { return m_collectionList->getContentCollection(); }
    SmartPtr<ContentList> getCollectionList() override { return m_collectionList; }
    Scheduler* getScheduler() override { return &m_scheduler; }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    void enableKeyboardCharFilter(bool on) override { m_bCharFilter = on; }

    // A collection track with the given texts.
    SmartPtr<ContentEntryTrack> addTrack(const char* title, const char* artist, const std::filesystem::path& file = {})
    {
        SmartPtr<ContentEntryTrack> track(new ContentEntryTrack(this));
        if (!file.empty())
            track->setFileName(colonName(file));
        track->setTitle(String(title));
        track->setArtist(String(artist));
        // This second SmartPtr is made from the raw pointer, which relies on the reference count
        // living in the entry itself.
        m_collectionList->add(SmartPtr<ContentEntry>(track.get()), -1, false, false, true);
        return track;
    }

    SmartPtr<ContentList> m_collectionList;
    Scheduler m_scheduler;
    bool m_bCharFilter = false;
};

// Has to run before a form is created, and again for each test, since TearDown unregisters all
// control classes.
inline void registerEditorFormClasses()
{
    QV::KGL::LabelControl::doRegister();
    QV::KGL::SwitchControl::doRegister();
    QV::KGL::TextEditControl::doRegister();
    QV::KGL::ValueEditControl::doRegister();
    QV::KGL::SelectorControl::doRegister();
    QV::KGL::TabSubFormControl::doRegister();
    QV::KGL::PanelSubFormControl::doRegister();
    QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID, &QV::KGL::SwitchControlEx::createControl);
}

class TrackEditFixture : public windowtest::WindowFixture
{
protected:
    // googletest calls this before it constructs the first fixture, so the file types are set up
    // before the app member exists.
    static void SetUpTestSuite()
    {
        QV::GP::FileTypeManager::init();
        DisqoraFileTypes::staticInit();
    }
    static void TearDownTestSuite()
    {
        DisqoraFileTypes::staticDeinit();
        QV::GP::FileTypeManager::deInit();
    }
    void SetUp() override
    {
        QV::GP::Region::init();
        WindowFixture::SetUp();
        registerEditorFormClasses();
        // The 1 overwrites a value inherited from the shell. TearDown unsets the variable and does
        // not bring that value back.
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        // A failed ASSERT leaves SetUp and skips the test body, but TearDown still runs in full.
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(resources.init(1, 1));
    }
    void TearDown() override
    {
        resources.deInit();
        // The map is global and would otherwise carry its entries into the next test.
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        QV::KGL::Control::unregisterAllControlClasses();
        WindowFixture::TearDown();
        // Undone last, as it was set up first: the region brackets the window fixture's own set-up
        // and tear-down.
        QV::GP::Region::deInit();
    }

    // An editor with its form, as the page makes it.
    std::unique_ptr<Base::GUI::Browser::BrowserTrackEdit> makeEditor()
    {
        auto editor = std::make_unique<Base::GUI::Browser::BrowserTrackEdit>(nullptr);
        editor->setResourceManager(&resources);
        // EXPECT, because ASSERT needs a function returning void; after a failure the code goes on
        // to setData.
        EXPECT_TRUE(editor->create(Base::GUI::Browser::BrowserTrackEdit::kFormID));
        editor->setData(&app, nullptr, true);
        return editor;
    }

    QV::KGL::ResourceManager resources;
    EditorApp app;
};

} // namespace browsertest
