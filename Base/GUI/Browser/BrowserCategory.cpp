/*
 * Turns a category number into the prefix that its tree paths begin with, by indexing a fixed
 * table.
 */
#include "Base/GUI/Browser/BrowserCategory.h"

namespace Base::GUI::Browser
{

const wchar_t* categoryPrefix(EBrowserCategory category)
{
    // Entry n - 1 belongs to category n, so the order must follow the enum: category 12 reads
    // index 11, $USERLISTS. Categories 4 to 11 share $COLLECTIONSET.
    static const wchar_t* const kPrefixes[] = {
        L"$CURRENTPLAYLIST", L"$SEARCH",           L"$COLLECTION",    L"$COLLECTIONSET", L"$COLLECTIONSET",
        L"$COLLECTIONSET",   L"$COLLECTIONSET",    L"$COLLECTIONSET", L"$COLLECTIONSET", L"$COLLECTIONSET",
        L"$COLLECTIONSET",   L"$USERLISTS",        L"$PLAYLIST",      L"$MIX",           L"$EXPLORER",
        L"$EXPLORERPLAYLIST", L"$EXPLORERMIX",     L"$EXPLORER",      L"$LOOP_POOL",     L"$RECORDER",
        L"$MIXRECORDER",     L"$RADIO",            L"$HISTORY",       L"$AUDIOCD0",      L"$AUDIOCD1",
        L"$IPOD0",           L"$TRACKSTORE"};
    if (category < 1 || category > 27)
        return nullptr;
    return kPrefixes[category - 1];
}

} // namespace Base::GUI::Browser
