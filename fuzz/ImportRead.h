// What the music library and player database imports found, read back as the collection would.
#pragma once

#include "collection/ITunesFileImport.h"
#include "fuzz/TagApp.h"

#include <cstddef>

namespace fuzzinput
{

inline size_t readImport(const ITunesFileImport& import)
{
    size_t n = 0;
    for (const auto& [id, track] : import.getTracks())
        n += readFields(*track) + track->getFileName().getFull().size();
    for (const ITUNES::tPlaylist& playlist : import.getPlaylists())
        n += size_t(playlist.m_name.getLength()) + playlist.m_trackIDs.size();
    return n;
}

} // namespace fuzzinput
