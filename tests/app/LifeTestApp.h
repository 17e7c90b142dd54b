// The application object with the pieces of its start-up that a lifecycle test needs, and
// access to the state those tests look at.
#pragma once

#include "app/DisqoraAppMac.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "collection/Scheduler.h"
#include "controls/Settings.h"
#include "gp/src/FileName.h"
#include "qvxml/src/Init_XML.h"

#include <filesystem>
#include <string>

class LifeTestApp : public DisqoraStudioAppMac
{
public:
    using DisqoraApp::m_bLiveMode;
    using DisqoraApp::m_bTerminalModeAllowQuit;
    using DisqoraApp::m_pCollectionList;
    using DisqoraApp::m_settings;
    using DisqoraApp::m_settingsFileName;
    using DisqoraApp::m_userDataDir;
    using DisqoraApp::m_bScanInitial;

    static QV::GP::FileName lifeFolder(const std::filesystem::path& path)
    {
        QV::GP::FileName folder;
        folder.setPath(QV::GP::FileName::POSIX2HFSPath(path.string() + "/"));
        return folder;
    }

    // The settings with every key defined and the per-user data folder at dataDir.
    void lifeUseSettings(const std::filesystem::path& dataDir)
    {
        Settings::initSettings();
        m_settings = Settings();
        m_userDataDir = lifeFolder(dataDir);
    }

    void lifeSetText(const char* key, const std::string& text)
    {
        m_settings.setEntry(String(key), Value(String(text.c_str())), true);
    }

    std::string lifeText(const char* key)
    {
        Value value;
        m_settings.getEntry(String(key), value);
        return std::string(static_cast<const char*>(value.getString()));
    }

    // The managers the collection file needs, on a collection folder.
    void lifeStartCollection(const std::filesystem::path& collectionDir)
    {
        lifeUseSettings(collectionDir);
        lifeSetText("Browser.Dir.Collection", lifeFolder(collectionDir).getFull());
        // Several applications may share the XML library and the entries' notifier: they live
        // while any of them does.
        if (s_lifeSinkUsers++ == 0)
        {
            QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
            ContentEntry::initSinkCS();
        }
        m_pScheduler = new Scheduler(this);
        m_pContentCollectionManager = new ContentCollectionManager(this);
        m_pContentListManager = new ContentListManager(this);
    }

    void lifeStopCollection()
    {
        if (m_pContentListManager)
            m_pContentListManager->reset();
        m_pCollection = nullptr;
        m_pCollectionList = nullptr;
        m_pContentListManager = nullptr;
        m_pContentCollectionManager = nullptr;
        m_pScheduler = nullptr;
        if (--s_lifeSinkUsers == 0)
        {
            ContentEntry::deInitSinkCS();
            QV::XML::Lib::deInit();
        }
    }

    // A track of the collection, edited by the user (the collection's dirty level 2).
    void lifeAddTrack(const std::string& title, const std::filesystem::path& file)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(this, eContentEntryTypeTrack);
        auto* track = static_cast<ContentEntryTrack*>(entry.get());
        QV::GP::FileName name;
        name.setFullFromSystemPath(file.string(), false);
        track->setFileName(name);
        track->setTitle(String(title.c_str()));
        m_pCollectionList->add(entry, -1, false, true, true);
        m_pCollectionList->setDirty(eContentListDirtyStateEdited);
    }

    // Runs the collection load the way the start-up does, without a main loop.
    void lifeLoadCollection()
    {
        loadCollection();
        collectionLoaded();
    }

private:
    static inline int s_lifeSinkUsers = 0;
};
