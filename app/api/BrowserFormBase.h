// The main window's browser panel as the application's commands reach it. The panel derives from
// it; the main window owns the panel. User-interface thread only: the panel posts the commands
// that open dialogs, and the application calls back here when they arrive, outside any control
// event of the panel.
#pragma once

#include "foundation/SmartPtr.h"

class BrowserShortCutsForm;
class ContentEntry;
class ContentList;

class BrowserFormBase
{
public:
    virtual ~BrowserFormBase() = default;

    virtual void importDirectoryDialog() = 0;
    virtual void importMusicFolders() = 0;
    virtual void treeExport() = 0;
    virtual void printList() = 0;
    // The shown list as a simplified track list (".stf"), saved where the user chooses.
    virtual void exportTrackList() = 0;
    virtual void checkConsistency() = 0;
    // selectedOnly: the selected tracks, else every track of the shown list.
    virtual void relocate(bool selectedOnly) = 0;
    virtual void importITunes() = 0;
    virtual void createPlaylist() = 0;
    virtual void renamePlaylist() = 0;
    virtual void importCollection() = 0;
    virtual void deleteTracks() = 0;
    virtual void clearList() = 0;
    virtual void deletePlaylist() = 0;
    virtual void searchInPlaylists() = 0;
    virtual void showInExplorer() = 0;

    // The play history of this run, which the play cursor fills; null before the panel made it.
    virtual SmartPtr<ContentList> getContentListHistory() const = 0;

    // While the panel shows the current playlist, its list scrolls the entry into view at the next
    // update; the automatic mix calls it for each track it loads from the playlist.
    virtual void showInvisibleTrack(const SmartPtr<ContentEntry>& /*entry*/) {}

    // The favorites bar; null while the panel has none.
    virtual BrowserShortCutsForm* getShortCuts() = 0;
    // Called before the main window is destroyed: the store page lets go of the window.
    virtual void preDestroyWindow() {}
};
