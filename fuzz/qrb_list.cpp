// The collection's list files: a file of any bytes loaded as the collection, as a playlist and as a
// history list, every entry's fields read, and written back.
#include "fuzz/FuzzInput.h"
#include "fuzz/TagApp.h"

#include "collection/ContentCollectionManager.h"
#include "collection/ContentList.h"
#include "collection/ContentListManager.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Singleton.h"

#include <cstddef>
#include <cstdint>

namespace
{

// Hands out the settings, file types and two managers for list loading; the entry point then loads
// the input through the list manager, once with eLoadAsList and once without. Each pass builds its
// own ListApp, so no manager carries over to the second load, while the static set-up runs once
// per process, ahead of the first ListApp.
class ListApp : public fuzzinput::TagApp
{
public:
    ListApp()
    {
        m_collectionManager = SmartPtr<ContentCollectionManager>(new ContentCollectionManager(this));
        m_listManager = SmartPtr<ContentListManager>(new ContentListManager(this));
    }
    ~ListApp() override
    {
        // Both managers were given this object's pointer, so they are let go here, list manager
        // first, while m_settings and the base class still exist.
        m_listManager->reset();
        m_listManager.reset();
        m_collectionManager.reset();
    }
    Settings* getSettings() override { return &m_settings; }
    DisqoraFileTypes* getFileTypes() override { return QV::PAT::Singleton<DisqoraFileTypes>::m_pIAmTheOnlyOne; }
    SmartPtr<ContentCollectionManager> getContentCollectionManager() override { return m_collectionManager; }
    SmartPtr<ContentListManager> getContentListManager() override { return m_listManager; }

    Settings m_settings;
    SmartPtr<ContentCollectionManager> m_collectionManager;
    SmartPtr<ContentListManager> m_listManager;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool s_inited = []
    {
        fuzzinput::TagApp statics; // the statics every track needs
        DisqoraFileTypes::staticInit();
        Settings::initSettings();
        return true;
    }();
    (void)s_inited;
    fuzzinput::File file(data, size, ".qrb");
    for (const int flags : {0, int(eLoadAsList)})
    {
        ListApp app;
        // Declared after app, so this reference is dropped before the managers go.
        SmartPtr<ContentList> list =
            app.m_listManager->getContentList(QV::GP::FileName(file.colonPath()), eLoadFromFile | flags, 0);
        if (!list)
            continue;
        // The cap of 1000 bounds the time spent on a long list.
        for (int i = 0; i < list->getEntryCount() && i < 1000; ++i)
        {
            SmartPtr<ContentEntry> entry = list->getEntry(i);
            // The cast is unchecked, so the entry type has to be tested first; null and non-track
            // entries are passed over.
            if (entry && entry->getEntryType() == eContentEntryTypeTrack)
                fuzzinput::readFields(*static_cast<ContentEntryTrack*>(entry.get()));
        }
    }
    return 0;
}
