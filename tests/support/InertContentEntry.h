// A collection entry with no content of its own: it only stands for an object the scheduler,
// a list or a sink can hold, so queue and ordering tests need no tracks or files.
#pragma once

#include "collection/ContentEntry.h"

namespace testsupport
{

class InertContentEntry : public ContentEntry
{
public:
    InertContentEntry() : ContentEntry(nullptr) {}
    EContentEntryTypes getEntryType() const override { return eContentEntryTypeDir; }
    bool matchRegularExpression(const SearchExpression&) const override { return false; }
    bool serialize(QV::XML::Node&, bool, int) override { return false; }
    bool analyze(bool, const std::atomic<bool>*) override { return true; }
    bool isAnalyzed() override { return true; }
    bool verify() override { return true; }
    bool isVerified() override { return true; }
    bool isReadable(bool) override { return true; }
};

} // namespace testsupport
