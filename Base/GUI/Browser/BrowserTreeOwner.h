// What the category tree asks of the browser panel that owns it: the collection subsets, the
// list shown, saving a playlist it leaves, and the context menu. The panel implements it; the
// tree's tests use a double.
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
    // The lists behind a music player's playlist nodes: the list of a node's path, made on first
    // request, and dropping every list of that player.
    virtual SmartPtr<ContentList> createIPodContentlist(unsigned, const String&) { return SmartPtr<ContentList>(); }
    virtual void removeIPodPlaylist(unsigned) {}

protected:
    ~BrowserTreeOwner() = default;
};

// The playlist-folder and explorer nodes, built by their own part of the tree (a later part of
// the browser); without one those nodes stay empty and their paths map to no file.
class BrowserTreeFolders
{
public:
    virtual void buildExplorerTree() = 0;
    virtual bool buildPlaylistsNode(const String& path, void* node) = 0;
    virtual bool buildExplorerNode(const String& path, void* node) = 0;
    virtual void selectPlaylistsNode(const String& path) = 0;
    virtual void selectExplorerNode(const String& path) = 0;
    virtual bool getContentListFileNameFromPath(const String& path, QV::GP::FileName& file) = 0;
    // The folder of an existing explorer node; what the folder import reads.
    virtual bool getDirFromExplorerPath(const String& path, QV::GP::FileName& folder) = 0;

protected:
    ~BrowserTreeFolders() = default;
};

} // namespace Base::GUI::Browser
