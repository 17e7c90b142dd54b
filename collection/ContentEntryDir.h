// A folder entry the browser makes for a dragged folder.
#pragma once

#include "collection/ContentEntry.h"
#include "gp/src/FileName.h"

// It has no properties and tells nobody about changes; its key is the lower-cased full path.
class ContentEntryDir : public ContentEntry
{
public:
    explicit ContentEntryDir(IAppBase* app) : ContentEntry(app) {}

    EContentEntryTypes getEntryType() const override { return eContentEntryTypeDir; }
    bool matchRegularExpression(const SearchExpression&) const override { return false; }
    // The folder's full colon path in the DIR attribute of its list file element.
    bool serialize(QV::XML::Node& node, bool writing, int version) override;
    bool analyze(bool, const std::atomic<bool>*) override { return false; }
    bool isAnalyzed() override { return false; }
    bool verify() override { return false; }
    bool isVerified() override { return true; }
    bool isReadable(bool) override { return true; }

    // Through the base: the key and the loading mark only, not the name.
    using ContentEntry::operator=;
    virtual ContentEntryDir& operator=(const ContentEntryDir& other);

    void setFileName(const QV::GP::FileName& name);
    const QV::GP::FileName& getFileName() const { return m_fileName; }

private:
    QV::GP::FileName m_fileName;
};
