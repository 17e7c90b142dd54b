/*
 * Ranks a property change by how much it matters for saving, with a property not listed counting
 * as an edit, and orders primary keys by type first and path second.
 */
#include "collection/ContentEntryTypes.h"

#include <algorithm>

EContentListDirtyState getPropertyDirtyState(EContentEntryProperties property)
{
    switch (property)
    {
    case eContentEntryPropertyFlags:
    case eContentEntryPropertyPlayState:
    case eContentEntryPropertyLastLoadedTime:
        return eContentListDirtyStateTransient;
    case eContentEntryPropertyID:
    case eContentEntryPropertyPlayCount:
    case eContentEntryPropertyLastPlayedDate:
    case eContentEntryPropertyPersistentFlags:
        return eContentListDirtyStateUsage;
    default:
        return eContentListDirtyStateEdited;
    }
}

std::strong_ordering operator<=>(const ContentEntryPrimaryKey& a, const ContentEntryPrimaryKey& b)
{
    if (a.m_type != b.m_type)
        return static_cast<std::int32_t>(a.m_type) <=> static_cast<std::int32_t>(b.m_type);
    // Only the shared length is compared by character; if that part is equal, the lengths decide,
    // so "ab" sorts before "abc".
    const int length = std::min(a.m_path.getLength(), b.m_path.getLength());
    const wchar_t* pa = a.m_path.getBuffer();
    const wchar_t* pb = b.m_path.getBuffer();
    for (int i = 0; i < length; ++i)
        if (pa[i] != pb[i])
            return static_cast<std::int32_t>(pa[i]) <=> static_cast<std::int32_t>(pb[i]);
    return a.m_path.getLength() <=> b.m_path.getLength();
}
