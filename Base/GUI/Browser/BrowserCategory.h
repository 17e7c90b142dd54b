// The categories of the browser's tree nodes and their path prefixes. A tree path names a node
// independently of the tree control: the category's prefix, then for a node below its category's
// top node the separator and the node names from below the top node down to the node.
#pragma once

#include "foundation/String.h"

#include <cstdint>

enum EBrowserCategory : int32_t
{
    eBrowserCategoryNone = 0,
    eBrowserCategoryCurrentPlaylist = 1,
    eBrowserCategorySearch = 2,
    eBrowserCategoryCollection = 3,
    eBrowserCategoryArtists = 4,
    eBrowserCategoryArtist = 5,
    eBrowserCategoryReleases = 6,
    eBrowserCategoryRelease = 7,
    eBrowserCategoryLabels = 8,
    eBrowserCategoryLabel = 9,
    eBrowserCategoryGenres = 10,
    eBrowserCategoryGenre = 11,
    eBrowserCategoryUserLists = 12,
    eBrowserCategoryPlaylist = 13,
    eBrowserCategoryMix = 14,
    eBrowserCategoryExplorerFolder = 15,
    eBrowserCategoryExplorerPlaylist = 16,
    eBrowserCategoryExplorerMix = 17,
    eBrowserCategoryExplorer = 18,
    eBrowserCategoryLoopPool = 19,
    eBrowserCategoryRecorder = 20,
    eBrowserCategoryMixRecorder = 21,
    eBrowserCategoryRadio = 22,
    eBrowserCategoryHistory = 23,
    eBrowserCategoryAudioCD0 = 24,
    eBrowserCategoryAudioCD1 = 25,
    eBrowserCategoryIPod = 26,
    eBrowserCategoryTrackstore = 27,
};

namespace Base::GUI::Browser
{

// Joins the node names of a tree path (BEL, never part of a name).
constexpr wchar_t kTreeSeparator = 0x07;

// The prefix of a category; null outside 1-27.
const wchar_t* categoryPrefix(EBrowserCategory category);

// Subset heads (4, 6, 8, 10) and their entries (5, 7, 9, 11).
inline bool isSubsetHead(EBrowserCategory c)
{
    return c == eBrowserCategoryArtists || c == eBrowserCategoryReleases || c == eBrowserCategoryLabels ||
           c == eBrowserCategoryGenres;
}
inline bool isSubsetEntry(EBrowserCategory c)
{
    return c == eBrowserCategoryArtist || c == eBrowserCategoryRelease || c == eBrowserCategoryLabel ||
           c == eBrowserCategoryGenre;
}

} // namespace Base::GUI::Browser
