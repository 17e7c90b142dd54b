// The category tree's listener: told when a node is selected or left and when a playlist node
// goes, is renamed or changes its icon. The tree never owns a listener.
#pragma once

#include "Base/GUI/Browser/BrowserCategory.h"
#include "foundation/String.h"

class BrowserStdTreeCallbackSink
{
public:
    virtual void onTreeSelect(const String& path, EBrowserCategory category) {}
    virtual void onTreeDeselect(const String& path, EBrowserCategory category) {}
    virtual void onPlaylistDeleted(const String& path) {}
    virtual void onPlaylistRename(const String& oldPath, const String& newPath) {}
    virtual void onPlaylistIconChange(const String& path, int icon) {}

protected:
    ~BrowserStdTreeCallbackSink() = default;
};
