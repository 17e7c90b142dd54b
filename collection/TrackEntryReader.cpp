#include "collection/TrackEntryReader.h"

#include "collection/ContentEntryTrack.h"
#include "collection/HelperThreads.h"

#include <atomic>
#include <exception>
#include <thread>

namespace
{

// Tracks a thread takes at a time: enough that taking them costs nothing, few enough that the
// threads finish together.
constexpr size_t kTrackBatch = 256;

} // namespace

void TrackEntryReader::readOne(Item& item, IAppBase* app, int version, const std::vector<QV::GP::FileName>& folders)
{
    SmartPtr<ContentEntry> entry = ContentEntry::create(app, eContentEntryTypeTrack);
    if (!entry)
        return;
    auto* track = static_cast<ContentEntryTrack*>(entry.get());
    track->setSerializing(true);
    item.ok = track->serialize(item.element, false, version);
    // Music folders that stand further down the file do not apply to this track.
    if (item.folderCount < folders.size())
        track->preProcessRelativeFileSearch(std::vector<QV::GP::FileName>(
            folders.begin(), folders.begin() + static_cast<std::ptrdiff_t>(item.folderCount)));
    else
        track->preProcessRelativeFileSearch(folders);
    track->setSerializing(false);
    item.entry = entry;
}

void TrackEntryReader::read(std::vector<Item>& items, IAppBase* app, int version,
                            const std::vector<QV::GP::FileName>& folders, const Progress& progress)
{
    // The helpers only count; the sinks behind progress are told on the calling thread.
    const std::thread::id caller = std::this_thread::get_id();
    std::atomic<size_t> built{0};
    helperthreads::forEachBatch(items.size(), sc_nMinParallel, kTrackBatch,
                                [&](size_t first, size_t last)
                                {
                                    for (size_t i = first; i < last; ++i)
                                    {
                                        try
                                        {
                                            readOne(items[i], app, version, folders);
                                        }
                                        catch (const std::exception&)
                                        {
                                            // Left for the caller, which reads the element
                                            // again on its own thread.
                                            items[i].entry = nullptr;
                                            items[i].ok = false;
                                        }
                                    }
                                    const size_t done = built.fetch_add(last - first) + (last - first);
                                    if (progress && std::this_thread::get_id() == caller)
                                        progress(done, items.size());
                                });
    if (progress && !items.empty())
        progress(items.size(), items.size());
}
