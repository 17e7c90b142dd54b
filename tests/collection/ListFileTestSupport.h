// An application with a collection manager, a list manager and settings, and the helpers of the
// list file and list manager tests: colon names in a temporary folder, folder entries, and a
// sink that records the manager's reports.
#pragma once

#include "FileTypesTest.h"
#include "tests/support/TestSupport.h"

#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryDir.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

// Joins settings, a collection manager and a list manager in one application object, so tests can
// store and load list files through a working manager. The fixture pairs that application with a
// temporary folder: name() turns a path below it into the colon name the manager takes, while
// read() and write() reach the same files directly by path. The recording sink stands apart and
// collects reports under a lock once a test attaches it to a manager.
class ListFileApp : public TestApp
{
public:
    ListFileApp()
    {
        // Both managers receive this during construction, so the settings, declared first, already
        // exist, and the collection manager is in place before the list manager is made.
        m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this));
        m_listManager = SmartPtr<ContentListManager>(new ContentListManager(this));
    }
    ~ListFileApp() override
    {
        // The list manager goes first, while getContentCollectionManager() still returns a manager
        // to code that the reset reaches.
        m_listManager->reset();
        m_listManager.reset();
        m_collectionManager.reset();
    }
    Settings* getSettings() override { return &m_settings; }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_collectionManager; }
    SmartPtr<ContentListManager> getContentListManager() override { return m_listManager; }

    Settings m_settings;
    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentListManager> m_listManager;
};

// Every report of the manager, in order.
class RecordingManagerSink : public ContentListManagerSink
{
public:
    struct Report
    {
        // Serves for comparing identity; a raw pointer does not keep the list alive.
        ContentList* list;
        std::string file;
        bool writing;
        bool success;
    };
    void onEntrySerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList>, const QV::GP::FileName&,
                          SmartPtr<ContentEntry>, bool writing, int index, int count) override
    {
        std::lock_guard lock(m_mutex);
        m_entries.emplace_back(index, count);
    }
    void onContentListSerialize(SmartPtr<ContentListManager>, SmartPtr<ContentList> list,
                                const QV::GP::FileName& file, bool writing, bool success) override
    {
        std::lock_guard lock(m_mutex);
        m_reports.push_back(Report{list.get(), file.getFull(), writing, success});
    }
    // Guards both vectors while callbacks append; a test reading them during a running load or
    // store must lock it too.
    std::mutex m_mutex;
    std::vector<std::pair<int, int>> m_entries;
    std::vector<Report> m_reports;
};

class ListFileTestBase : public FileTypesTest
{
protected:
    // The colon name of a file below the temporary folder.
    QV::GP::FileName name(const std::string& relative) const
    {
        return QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath((m_dir.path() / relative).string()));
    }
    std::string read(const std::string& relative) const { return testsupport::readFile(m_dir / relative); }
    void write(const std::string& relative, const std::string& text) const
    {
        testsupport::writeFile(m_dir / relative, text);
    }
    SmartPtr<ContentEntry> folder(const std::string& relative)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(&m_app, eContentEntryTypeDir);
        // The trailing slash makes the converted name a folder name rather than a file name.
        static_cast<ContentEntryDir*>(entry.get())->setFileName(name(relative + "/"));
        return entry;
    }
    static std::string folderName(const SmartPtr<ContentEntry>& entry)
    {
        return static_cast<ContentEntryDir*>(entry.get())->getFileName().getFull();
    }
    ContentListManager& manager() { return *m_app.m_listManager; }

    // Declared before m_app so that it is destroyed after it: the folder still exists while the
    // managers shut down.
    testsupport::TempDir m_dir;
    ListFileApp m_app;
};
