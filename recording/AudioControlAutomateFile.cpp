// Mix files (".qrw"): the magic "DISQORA Mix" as a short string, the version (7), the tick count,
// the XML length and the "PLAYLIST" text of the mix's track list, the data size, the tick stream
// in a "DMIX" block-compressed container, and the end mark "END". Versions 0 to 6 are read too:
// below 2 without track list and end mark, below 6 with raw control data, below 7 with the
// track list among the root's children.
#include "recording/AudioControlAutomate.h"

#include "collection/ContentCollection.h"
#include "foundation/Log.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/CompressedStorage.h"
#include "gp/src/FileStream.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"
#include "recording/MixTicks.h"

#include <memory>
#include <strings.h>

namespace recording
{

namespace
{

constexpr const char* c_szMagic = "DISQORA Mix";
constexpr const char* c_szDocument = "DMIX";
constexpr const char* c_szEndMark = "END";
// Handed to the list's serialize both when saving and when loading. It is separate from the file
// version c_iVersion, which decides the layout around the list.
constexpr int c_iListVersion = 8;

// Owns the array that readShortCString hands back and frees it on return. A null result becomes an
// empty string, which equals neither the magic nor the end mark, so callers need just one
// comparison.
std::string readShortString(QV::GP::Stream& stream)
{
    std::unique_ptr<char[]> text(stream.readShortCString());
    return text ? std::string(text.get()) : std::string();
}

} // namespace

// The fields go out in the order readFile takes them back, so a change here needs a new version
// and a matching branch there.
bool AudioControlAutomate::save(const QV::GP::FileName& file, bool compress)
{
    m_fileName = file.getFull();
    // Tracks the audio thread appended during a take must reach the list before it is serialized,
    // or their numbers in the stream would have no entry in the file.
    syncTrackList();
    QV::GP::AtomicFileStream stream;
    if (!stream.open(file))
    {
        Log::warnf("Mix: %s cannot be written", file.getSystemPath(false).c_str());
        return false;
    }
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);
    stream.writeShortCString(c_szMagic);
    stream.writeU8(c_iVersion);
    stream.writeU32(getRecordedTicks());

    QV::XML::Document document;
    QV::XML::Node root;
    bool ok = document.create("PLAYLIST") && document.getRoot(root);
    if (ok && m_trackList)
        ok = m_trackList->serialize(root, true, c_iListVersion);
    // A list that fails to serialize still gets a length of zero and the writing goes on; ok stays
    // false and keeps the commit from happening.
    const std::string text = ok ? document.toText() : std::string();
    stream.writeU32(static_cast<uint32_t>(text.size()));
    stream.writeRaw(text.data(), static_cast<uint32_t>(text.size()));

    // m_stream.m_data changes only on this thread.
    const std::vector<uint8_t>& data = m_stream.m_data;
    // This is the unpacked size: readFile sizes its buffer from it before it opens the container.
    stream.writeU32(static_cast<uint32_t>(data.size()));
    if (!data.empty())
    {
        QV::GP::CompressedStorage container;
        container.init(&stream.getStorage(), c_szDocument, 1, false);
        container.setCompressionMethod(compress ? QV::GP::CompressedStorage::eMethodZLib
                                                : QV::GP::CompressedStorage::eMethodNone);
        // The write stands first in the condition, so it runs even after the list failed, and a
        // short count also blocks the commit.
        ok = container.write(data.data(), static_cast<uint32_t>(data.size())) == data.size() && ok;
        container.deInit();
        // The end mark belongs to the data: an empty mix ends after its zero size, and readFile
        // looks for the mark only when the size is above zero.
        stream.writeShortCString(c_szEndMark);
    }
    if (!ok || !stream.commit())
    {
        stream.close();
        Log::warnf("Mix: %s could not be written completely; the old file stays", file.getSystemPath(false).c_str());
        return false;
    }
    m_modified = false;
    return true;
}

// Fills only out and list and leaves the store itself alone, so it needs no lock. The caller must
// have sized out.m_tracks to c_uMaxTracks slots, since they are assigned by index below. On
// failure why holds a phrase that load puts after the file name in the log.
bool AudioControlAutomate::readFile(const QV::GP::FileName& file, TickData& out, SmartPtr<ContentList>& list,
                                    std::string& why)
{
    QV::GP::FileStream stream;
    if (!stream.open(file, QV::GP::IStorage::eAccessRead))
    {
        why = "cannot be opened";
        return false;
    }
    QV::GP::FileStorage& storage = stream.getFileStorage();
    storage.seek(0, QV::GP::IStorage::eSeekFromEnd);
    const int64_t fileSize = storage.getPos();
    storage.seek(0, QV::GP::IStorage::eSeekFromStart);
    // Lengths found in the file are held against this before anything is read or allocated by
    // them.
    const auto remaining = [&]() -> int64_t { return fileSize - storage.getPos(); };
    stream.setByteOrder(QV::GP::Endian::eLittleEndian);

    if (readShortString(stream) != c_szMagic)
    {
        why = "is no mix file";
        return false;
    }
    const unsigned version = stream.readU8();
    if (!storage.isUsable() || version > static_cast<unsigned>(c_iVersion))
    {
        why = "has an unknown version";
        return false;
    }
    out.m_old = version < 5;
    out.m_ticks = stream.readU32();
    if (!storage.isUsable())
    {
        why = "is cut short";
        return false;
    }

    // Versions 0 and 1 go straight from the tick count to the data size.
    if (version >= 2)
    {
        const uint32_t length = stream.readU32();
        if (!storage.isUsable() || length > remaining())
        {
            why = "is cut short in its track list";
            return false;
        }
        QV::XML::Document document;
        QV::XML::Node node;
        if (!document.read(stream, length) || !document.getRoot(node))
        {
            why = "has an unreadable track list";
            return false;
        }
        // From version 7 on the root itself is the list; before that the first child named
        // PLAYLIST is taken.
        if (version < 7)
        {
            bool found = node.toChild();
            while (found && !node.isName("PLAYLIST"))
                found = node.toNext();
            if (!found)
            {
                why = "has no track list";
                return false;
            }
        }
        if (!list || !list->serialize(node, false, c_iListVersion))
        {
            why = "has a track list that cannot be read";
            return false;
        }
        list->checkAndRelocateTrackEntries(file);
    }

    const uint32_t size = stream.readU32();
    // zlib packs at most about 1032 bytes into one: a larger size is damage, and is never
    // allocated.
    const int64_t limit = version >= 6 ? remaining() * 1032 : remaining();
    if (!storage.isUsable() || size > limit)
    {
        why = "is cut short in its control data";
        return false;
    }
    out.m_data.resize(size);
    if (size > 0)
    {
        if (version >= 6)
        {
            QV::GP::CompressedStorage container;
            // Name and number must match those save gives its container. The container reads from
            // the same storage as the stream, which then goes on with the end mark behind it.
            container.init(&storage, c_szDocument, 1, false);
            const bool read = container.read(out.m_data.data(), size) == size;
            container.deInit();
            if (!read)
            {
                why = "has damaged control data";
                return false;
            }
        }
        else if (stream.readRaw(out.m_data.data(), size) != size)
        {
            why = "is cut short in its control data";
            return false;
        }
        if (version >= 2 && readShortString(stream) != c_szEndMark)
        {
            why = "has no end mark";
            return false;
        }
    }
    bool complete = false;
    // The data must end exactly on a tick boundary; a partial tick at the end refuses the whole
    // file.
    const uint32_t ticks = countMixTicks(out.m_data.data(), out.m_data.size(), complete);
    if (!complete)
    {
        why = "has a damaged tick";
        return false;
    }
    // Only a count that is too high is corrected: with 1000 in the header, 990 ticks in the data
    // give 990, while 1010 leave it at 1000.
    if (ticks < out.m_ticks)
    {
        // The mix ends with its last whole tick.
        Log::warnf("Mix: %s counts %u ticks but holds %u", file.getSystemPath(false).c_str(), out.m_ticks, ticks);
        out.m_ticks = ticks;
    }
    if (list)
    {
        const int count = list->getEntryCount();
        // Entries beyond the table's 4096 slots are left out, and legacy ids pointing at them are
        // dropped below.
        out.m_trackCount = static_cast<uint32_t>(std::min<int>(count, c_uMaxTracks));
        for (uint32_t i = 0; i < out.m_trackCount; ++i)
            out.m_tracks[i] = list->getEntry(static_cast<int>(i));
        // List index 0 becomes track number 1, as number 0 means no track. The audio thread
        // searches these pairs by id and nothing sorts them here, so they depend on the order
        // getLegacyIDs gives.
        for (const auto& [id, index] : list->getLegacyIDs())
            if (index >= 0 && static_cast<uint32_t>(index) < out.m_trackCount)
                out.m_legacyTracks.emplace_back(id, static_cast<uint32_t>(index) + 1);
    }
    return true;
}

bool AudioControlAutomate::load(const QV::GP::FileName& file)
{
    // Read aside: a file that cannot be read whole leaves the current mix as it is.
    TickData stream;
    stream.m_tracks.resize(c_uMaxTracks);
    SmartPtr<ContentCollection> none;
    SmartPtr<ContentList> list = ContentList::create(m_app, eContentListTypeList, m_collectionManager, none);
    // Must be set before readFile, which asks the list for the ids its entries had in the file.
    if (list)
        list->setLegacyIDs(true);
    std::string why;
    if (!readFile(file, stream, list, why))
    {
        Log::warnf("Mix: %s %s; the current mix stays", file.getSystemPath(false).c_str(), why.c_str());
        return false;
    }

    {
        // The grower's mutex comes before the data lock, as in cut; keep this order to avoid a
        // deadlock. After the swap the old stream sits in the local variable and is freed on
        // return, outside the lock.
        std::lock_guard grower(m_growerMutex);
        m_lock.enter();
        resetLocked();
        std::swap(m_stream, stream);
        m_oldFile.store(m_stream.m_old, std::memory_order_relaxed);
        setRecordedTicksValue(m_stream.m_ticks);
        m_lock.leave();
    }
    m_trackList = list;
    // The loaded tracks are already in the list, so the syncTrackList inside buildMixInfo must not
    // hand them over again.
    m_listedTracks = m_stream.m_trackCount;
    m_markers.clear();
    if (m_history)
        m_history->clear();
    m_fileName.clear();
    m_title.clear();
    m_comment.clear();
    // A file named "Party" gives the title "Party"; "last" in any letter case leaves the title
    // empty.
    if (strcasecmp(file.getNameBody().c_str(), "last") != 0)
        m_title = file.getNameBody();
    // Runs after the swap because it replays the new stream. Its result is what
    // checkTracksAvailable returns until a new check is asked for.
    m_tracksAvailable = buildMixInfo();
    m_modified = false;
    return true;
}

void AudioControlAutomate::swapStreamEndian(const uint8_t* data, uint32_t size, bool /*swap*/)
{
    if (data == nullptr)
        return;
    bool complete = false;
    // Counted before the lock is taken, so the audio thread is kept out just for the comparison
    // and the store. With 100 ticks counted, a block of 80 lowers the count to 80, and one of 120
    // changes nothing.
    const uint32_t ticks = countMixTicks(data, size, complete);
    m_lock.enter();
    if (complete && ticks < getRecordedTicks())
        setRecordedTicksValue(ticks);
    m_lock.leave();
}

} // namespace recording
