// The track list's listener: the list it shows, finished edits and the requests its cells and
// rows make. Every operation does nothing unless overridden.
#pragma once

#include "collection/ContentEntry.h"
#include "collection/ContentList.h"
#include "foundation/String.h"

class SearchExpression;

class DisqoraListControlSink
{
public:
    virtual void onDisqoraListControlSetContentList(const SmartPtr<ContentList>& list) {}
    virtual void onDisqoraListControlOperationCompleted() {}
    virtual void onSearchRequest(const SearchExpression& expression) {}
    virtual void onPreListenRequest(SmartPtr<ContentEntry>& entry) {}
    virtual void onTreeSelectRequest(const String& path) {}
    // A row was double-clicked.
    virtual void onActivateRequest(SmartPtr<ContentEntry>& entry, int row) {}

protected:
    ~DisqoraListControlSink() = default;
};
