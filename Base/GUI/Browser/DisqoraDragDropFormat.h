// The drags that stay inside the program: the format ids registered when the program starts, the
// data that carries tracks and lists between the category tree, the track list, the favorites
// bar, the pre-listen player and the decks, the data of a deck dragged onto another, and the
// conversion of files dragged in from the desktop into that internal data, so that the browser
// and the decks only ever see the internal format. User-interface thread only.
#pragma once

#include "collection/ContentList.h"
#include "foundation/String.h"
#include "uia/src/DragDropData.h"

class IAppBase;

namespace Base::GUI::Browser
{

class DisqoraDragDropFormat : public QV::UIA::DragDropData
{
public:
    static const QV::UIA::DragDropFormat s_hDragDropFormat;
    static const QV::UIA::DragDropFormat s_hDragDropFormatExternal;
    static const QV::UIA::DragDropFormat s_hDragDropSetupBrowserList;
    static const QV::UIA::DragDropFormat s_hDragDuplicateDeck;

    DisqoraDragDropFormat() = default;
    DisqoraDragDropFormat(const SmartPtr<ContentList>& list, bool external, bool fromTree, const String& path)
        : m_pContentList(list), m_bExternal(external), m_bFromTree(fromTree), m_sTreePath(path)
    {
    }
    DisqoraDragDropFormat(const DisqoraDragDropFormat&) = default;
    DisqoraDragDropFormat& operator=(const DisqoraDragDropFormat&) = default;

    SmartPtr<ContentList> getContentList() const { return m_pContentList; }

    // Starts a drag of this data from the source in the application's main window, the mouse
    // kept by the window; the source keeps the data until the drag has finished.
    void startDrag(IAppBase* app, QV::UIA::EventTarget* source);
    // Starts a drag of any internal data in that format the same way.
    static void startDrag(IAppBase* app, QV::UIA::EventTarget* source, QV::UIA::DragDropFormat format,
                          QV::UIA::DragDropData* data);

    // Files and folders dragged in from the desktop (the external format) as a plain list of
    // selected entries, in the order they came; a file the collection knows arrives as its known
    // track. False, with out unchanged, for another format, no data or no files.
    static bool convertDragDropFormat(IAppBase* app, QV::UIA::DragDropRequestEventData* event,
                                      DisqoraDragDropFormat* out);

    SmartPtr<ContentList> m_pContentList;
    bool m_bExternal = false;
    bool m_bFromTree = false;
    String m_sTreePath;
};

// A deck dragged onto another deck or the pre-listen player: 0 to 3 for decks A to D, 4 for the
// preview deck.
class DisqoraDuplicateDeckDragDropData : public QV::UIA::DragDropData
{
public:
    int32_t m_nDeck = 0;
};

} // namespace Base::GUI::Browser
