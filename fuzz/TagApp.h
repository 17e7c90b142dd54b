// Tracks for the tag targets: the collection's application double, the statics tracks need, and a
// reading of every field a tag can set.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"
#include "gp/src/FileTypeManager.h"
#include "qvxml/src/Init_XML.h"
#include "tests/collection/TestApp.h"

#include <string>

namespace fuzzinput
{

class TagApp : public TestApp
{
public:
    TagApp()
    {
        static const bool s_inited = []
        {
            QV::GP::FileTypeManager::init();
            ContentEntry::initSinkCS();
            return QV::XML::Lib::init(QV::XML::Lib::getCompiledVersion(), QV::XML::Lib::getCompiledFlavour());
        }();
        (void)s_inited;
    }

    SmartPtr<ContentEntryTrack> makeTrack(const std::string& colonPath)
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(this, eContentEntryTypeTrack);
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        track->setFileName(QV::GP::FileName(colonPath));
        return track;
    }
};

// Every field the tag readers set, read back as the collection would show it.
inline size_t readFields(ContentEntryTrack& track)
{
    size_t n = 0;
    for (const String& text : {track.getTitle(), track.getArtist(), track.getAlbum(), track.getGenre(),
                               track.getLabel(), track.getComment(), track.getRemixer(), track.getProducer(),
                               track.getMix(), track.getCatalogNo(), track.getKeyLyrics(), track.getArtwork()})
        n += static_cast<size_t>(text.getLength());
    n += std::string(track.getKey()).size();
    n += static_cast<size_t>(track.getBPM() > 0.0f) + static_cast<size_t>(track.getRanking()) +
         static_cast<size_t>(track.getTrackNum()) + static_cast<size_t>(track.getReleaseDatePacked());
    return n;
}

} // namespace fuzzinput
