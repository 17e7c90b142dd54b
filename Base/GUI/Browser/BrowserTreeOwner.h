// What the category tree asks of the browser panel that owns it: the collection subsets, the
// list shown, saving a playlist it leaves, the lists behind file nodes, and the context menu. The
// panel implements it; the tree's tests use a double.
#pragma once

#include "Base/GUI/Browser/BrowserCategory.h"
#include "collection/ContentList.h"
#include "gp/src/FileName.h"
#include "gp/src/Point.h"

namespace QV::KGL
{
class Form;
}

namespace Base::GUI::Browser
{

class CollectionSubsets;

class BrowserTreeOwner
{
public:
    virtual CollectionSubsets* getCollectionSubsets() = 0;
    virtual SmartPtr<ContentList> getCurrContentList() = 0;
    virtual bool saveContentList(const QV::GP::FileName& file, bool queued) = 0;
    // The browser's context menu for the tree or the list at a point; its result.
    virtual bool showContextMenu(const QV::GP::Point& point, bool tree, QV::KGL::Form* form) = 0;
    // What a drag from the tree carries and where a drop on it goes: the category shown, the list
    // the list page shows (none on another page), and the import a dragged "Music Folders" node
    // starts on the collection. Without a panel there is nothing to drag or drop.
    virtual EBrowserCategory getCurrCategory() const { return eBrowserCategoryNone; }
    virtual SmartPtr<ContentList> getPageListList() const { return SmartPtr<ContentList>(); }
    virtual void importMusicFolders() {}
    // A new empty playlist named by the user, in the folder of name (the playlists folder when
    // null), for tracks dropped on a playlist folder or an empty favorite.
    virtual bool createUserContentList(const QV::GP::FileName*, SmartPtr<ContentList>&) { return false; }
    // Dropped entries into a list: the tracks inserted, the folders' tracks imported.
    virtual bool addContentList(SmartPtr<ContentList>& target, SmartPtr<ContentList>& source, int position,
                                bool overwrite, bool selectedOnly, bool newImport)
    {
        return target && source && target->addContentList(source, position, overwrite, selectedOnly, newImport) >= 0;
    }
    // The lists behind a music player's playlist nodes: the list of a node's path, made on first
    // request, and dropping every list of that player.
    virtual SmartPtr<ContentList> createIPodContentlist(unsigned, const String&) { return SmartPtr<ContentList>(); }
    virtual void removeIPodPlaylist(unsigned) {}
    // The lists behind the nodes that stand for files: the playlist or mix of a file opened for
    // a playlist node, and the explorer's list refilled from a folder or list file. Without a
    // panel the nodes show nothing.
    virtual SmartPtr<ContentList> selectContentList(const QV::GP::FileName&, bool) { return SmartPtr<ContentList>(); }
    virtual SmartPtr<ContentList> selectExplorerPath(const QV::GP::FileName&) { return SmartPtr<ContentList>(); }

protected:
    ~BrowserTreeOwner() = default;
};

} // namespace Base::GUI::Browser
