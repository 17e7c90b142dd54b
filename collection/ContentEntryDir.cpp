#include "collection/ContentEntryDir.h"

#include "qvxml/src/Node.h"

#include <string>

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

bool ContentEntryDir::serialize(QV::XML::Node& node, bool writing, int version)
{
    if (writing)
    {
        node.addWCharAttribute(L"DIR", String(m_fileName.getFull().c_str()).getBuffer());
        return !m_fileName.getFull().empty();
    }
    std::wstring path;
    if (!node.getWCharAttribute(L"DIR", path) || path.empty())
        return false;
    setFileName(QV::GP::FileName(static_cast<const char*>(String(path.c_str()))));
    return true;
}
