#include "collection/ContentEntryDir.h"

ContentEntryDir& ContentEntryDir::operator=(const ContentEntryDir& other)
{
    ContentEntry::operator=(static_cast<const ContentEntry&>(other));
    setFileName(other.m_fileName);
    return *this;
}

void ContentEntryDir::setFileName(const QV::GP::FileName& name)
{
    // The key comes from the path text; file name equality resolves through the file system
    // and finds every name that does not exist equal to the empty one.
    if (m_fileName.getFull() == name.getFull())
        return;
    m_fileName = name;
    String path(name.getFull().c_str());
    path.toLower();
    setPrimaryKey(ContentEntryPrimaryKey(getEntryType(), path));
}
