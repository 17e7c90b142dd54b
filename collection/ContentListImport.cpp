// Importing the audio files of a folder tree into a list.
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentList.h"
#include "gp/src/FileSearch.h"
#include "gp/src/FileTypeManager.h"

int ContentList::addDirectory(const QV::GP::FileName& folder, int position, bool recursive,
                              QV::GP::FileTypeGroupHandle group)
{
    using QV::GP::FileTypeManager;
    // The walk yields files and folders alike, so that the sinks can show every item passed.
    QV::GP::FileSearch search(FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN), folder,
                              recursive ? QV::GP::FileSearch::eRECURSIVE : 0u);

    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpStart(list); });
    int count = 0;
    bool abort = false;
    QV::GP::FileName item;
    while (!abort && search.findNext(item))
    {
        // determineType answers whether the type changed, and the name may already know it.
        if (item.getMode() == QV::GP::FileName::eMODE_FILE)
            FileTypeManager::determineType(item);
        if (item.getMode() == QV::GP::FileName::eMODE_FILE && item.getType() &&
            FileTypeManager::isTypeInGroup(item.getType(), group))
        {
            SmartPtr<ContentEntry> entry = ContentEntry::create(m_app, eContentEntryTypeTrack);
            auto* track = static_cast<ContentEntryTrack*>(entry.get());
            // A name the collection cannot keep is refused (and logged) rather than added as an
            // entry that points to no file.
            const bool named = track->setFileName(item);
            // The walk has just found the file: it is readable, so its size is measured as the
            // list counts it.
            if (named)
                track->setReadable(true);
            // A file the collection already knows keeps the title it has there.
            SmartPtr<ContentCollectionManager> manager =
                m_collection ? m_collection->getContentCollectionManager() : nullptr;
            if (named && (!manager || !manager->resolveContentEntry(entry->getPrimaryKey())))
                track->setTitle(String(item.getNameBody().c_str()));
            if (named && add(entry, position, false, true, true) >= 0)
            {
                ++count;
                if (position >= 0)
                    ++position;
            }
        }
        forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>&)
                        { sink->onProgress(item, abort); });
    }
    forEachListSink([&](ContentListSink* sink, const SmartPtr<ContentList>& list)
                    { sink->onListChunkOpEnd(list); });
    return count;
}
