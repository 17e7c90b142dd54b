// Collection tracks for the tag tests, made through the collection tests' application double.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentEntryTrack.h"
#include "gp/src/FileName.h"
#include "tests/collection/TestApp.h"

#include <filesystem>

class TagTestApp : public TestApp
{
public:
    // A track of the given file (none when empty).
    SmartPtr<ContentEntryTrack> makeTrack(const std::filesystem::path& file = {})
    {
        SmartPtr<ContentEntry> entry = ContentEntry::create(this, eContentEntryTypeTrack);
        SmartPtr<ContentEntryTrack> track(static_cast<ContentEntryTrack*>(entry.get()));
        if (!file.empty())
            track->setFileName(QV::GP::FileName(QV::GP::FileName::POSIX2HFSPath(file.string())));
        return track;
    }
};
