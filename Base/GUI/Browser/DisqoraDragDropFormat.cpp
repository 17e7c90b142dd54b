/*
 * Registers the format ids for the program's drags, turns a desktop file drop into a fresh list of
 * entries, and starts drags through the drag manager. The conversion makes one list and stores it
 * in the caller's object before filling it, so the object and the loop work on the same list. Both
 * startDrag forms meet in the static one, which fills a descriptor from whatever window the
 * application can offer.
 */
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"

#include "app/api/FrameWindowBase.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryDir.h"
#include "collection/ContentEntryTrack.h"
#include "uia/src/DragDropFileNameData.h"
#include "kgl/src/Forms/ManagerContainer_KGL.h"
#include "uia/src/DragDropManager.h"

namespace Base::GUI::Browser
{

// Registered in this order while the program initialises, before any window exists.
const QV::UIA::DragDropFormat DisqoraDragDropFormat::s_hDragDropFormat =
    QV::UIA::DragDropManager::registerFormat("Internal.DisqoraDragDropFormat");
const QV::UIA::DragDropFormat DisqoraDragDropFormat::s_hDragDropFormatExternal =
    QV::UIA::DragDropManager::registerStandardFormat(QV::UIA::DragDropManager::eSF_FILE_NAMES);
const QV::UIA::DragDropFormat DisqoraDragDropFormat::s_hDragDropSetupBrowserList =
    QV::UIA::DragDropManager::registerFormat("Internal.SetupBrowser.List");
const QV::UIA::DragDropFormat DisqoraDragDropFormat::s_hDragDuplicateDeck =
    QV::UIA::DragDropManager::registerFormat("Internal.DisqoraDupplicateDeck");

bool DisqoraDragDropFormat::convertDragDropFormat(IAppBase* app, QV::UIA::DragDropRequestEventData* event,
                                                  DisqoraDragDropFormat* out)
{
    if (event == nullptr || out == nullptr || event->m_uFormat != s_hDragDropFormatExternal)
        return false;
    // The cast gives null both for absent data and for data of another class, so one null test
    // covers the two cases.
    auto* files = dynamic_cast<QV::UIA::DragDropFileNameData*>(event->m_pData);
    if (files == nullptr || files->m_collFileNames.empty())
        return false;
    SmartPtr<ContentCollection> noCollection;
    SmartPtr<ContentCollectionManager> manager =
        app != nullptr ? app->getContentCollectionManager() : SmartPtr<ContentCollectionManager>();
    SmartPtr<ContentList> list = ContentList::create(app, eContentListTypeList, manager, noCollection);
    if (!list)
        return false;
    *out = DisqoraDragDropFormat(list, true, false, String());
    for (const QV::GP::FileName& name : files->m_collFileNames)
    {
        SmartPtr<ContentEntry> entry;
        switch (name.getMode())
        {
        case QV::GP::FileName::eMODE_FILE:
            entry = ContentEntry::create(app, eContentEntryTypeTrack);
            if (!entry)
                return false;
            // A name the collection cannot keep is logged and left out.
            if (!static_cast<ContentEntryTrack*>(entry.get())->setFileName(name))
                continue;
            // This break leaves just the switch and goes on to the add below, whereas the continue
            // above skips the add and takes the next name.
            break;
        case QV::GP::FileName::eMODE_DIR:
        case QV::GP::FileName::eMODE_VOLUME:
            entry = ContentEntry::create(app, eContentEntryTypeDir);
            if (!entry)
                return false;
            static_cast<ContentEntryDir*>(entry.get())->setFileName(name);
            break;
        // Names of other modes add nothing. If all names are skipped the result is still true,
        // with an empty list, so callers must cope with no entries.
        default:
            continue;
        }
        list->add(entry, -1, false, true, true);
    }
    // Selected once at the end, so that code reading the selection, as getSelectedTracks does in
    // the list control, finds the dropped entries.
    list->selectAll();
    return true;
}

void DisqoraDragDropFormat::startDrag(IAppBase* app, QV::UIA::EventTarget* source)
{
    startDrag(app, source, s_hDragDropFormat, this);
}

void DisqoraDragDropFormat::startDrag(IAppBase* app, QV::UIA::EventTarget* source, QV::UIA::DragDropFormat format,
                                      QV::UIA::DragDropData* data)
{
    QV::UIA::DragDropManager::DragProcessDescr descr;
    descr.m_iMode = QV::UIA::DragDropManager::eDM_INTERNAL_CAPTURE;
    descr.m_uFormat = format;
    // Any link may be missing: without an application, main window or manager the source window is
    // null, and the drag is started all the same.
    FrameWindowBase* window = app != nullptr ? app->getMainWindow() : nullptr;
    QV::KGL::ManagerContainer* manager = window != nullptr ? window->getManagerContainer() : nullptr;
    descr.m_pSourceWindow = manager != nullptr ? manager->getWindowBase() : nullptr;
    descr.m_pDragSource = source;
    descr.m_pData = data;
    // The application made its drag and deny cursors the drag defaults, which null stands for.
    QV::UIA::DragDropManager::startDragProcess(descr);
}

} // namespace Base::GUI::Browser
