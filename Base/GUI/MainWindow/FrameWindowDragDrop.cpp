// Drags that end on the main window's deck forms: tracks from the browser load into that deck, a
// deck dragged onto another duplicates it there, and files from the desktop are turned into
// tracks first, so that the deck forms and the browser only ever see the internal format.
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "Base/GUI/MainWindow/FrameWindow.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "foundation/Log.h"

namespace Base::GUI::MainWindow
{

using Browser::DisqoraDragDropFormat;
using Browser::DisqoraDuplicateDeckDragDropData;

namespace
{

constexpr unsigned kDeckFocusSelectControl = 9;
constexpr unsigned kDeckDuplicateControl = 2400;

void traceConversion(bool receive, const char* outcome)
{
    const std::string line = std::string("Converting D'n'D-Format (") + (receive ? "Receive" : "Request") + ")" + outcome;
    Log::log(Log::eTrace, String(line.c_str()));
}

} // namespace

// Compares the form's address with the deck forms of both styles, so the big and the small form of
// one deck give the same number, 0 to 3. Null or a form of another kind gives -1.
int FrameWindow::deckOfForm(const QV::KGL::Form* form) const
{
    if (form == nullptr)
        return -1;
    for (int style = 0; style < 2; ++style)
        for (int deck = 0; deck < 4; ++deck)
            if (form == m_deckForms[style][deck].get())
                return deck;
    return -1;
}

int FrameWindow::deckAtPoint(QV::GP::Point point) const
{
    const PanelFormManager* manager = getPanelFormManager();
    return manager != nullptr ? deckOfForm(manager->getFormFromPoint(point)) : -1;
}

// An accepted drag gets this window as its target. Files from outside are converted and then asked
// about a second time as an internal request; whoever accepts that one is kept in
// m_pForwardedDropTarget for onDragReceive.
bool FrameWindow::onDragRequest(QV::UIA::DragDropRequestEventData* request)
{
    // Dropped at the start of each request: a target left from an earlier pointer position would
    // otherwise receive a drop meant for a deck.
    m_pForwardedDropTarget = nullptr;
    if (request == nullptr)
        return false;
    const QV::GP::Point point(request->m_iX, request->m_iY);
    if (request->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormatExternal)
    {
        traceConversion(false, ".");
        DisqoraDragDropFormat converted;
        if (!DisqoraDragDropFormat::convertDragDropFormat(m_pApp, request, &converted))
        {
            traceConversion(false, " failed !");
            return false;
        }
        traceConversion(false, " done.");
        QV::UIA::DragDropRequestEventData internal;
        internal.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
        // The converted tracks live on this stack frame, so the internal request may point at them
        // only until sendEvent returns.
        internal.m_pData = &converted;
        internal.m_iX = request->m_iX;
        internal.m_iY = request->m_iY;
        if (!sendEvent(QV::UIA::kEventDragRequest, &internal) || internal.m_pTarget == nullptr)
            return false;
        // The window claims the outside drag even if another target accepted the tracks, because
        // the drop must come here first to be converted. Over a deck the answer is this window
        // itself, and nothing needs forwarding.
        if (internal.m_pTarget != this)
            m_pForwardedDropTarget = internal.m_pTarget;
        request->m_pTarget = this;
        return true;
    }
    const int deck = deckAtPoint(point);
    if (deck < 0)
        return false;
    if (request->m_uFormat == DisqoraDragDropFormat::s_hDragDuplicateDeck)
    {
        const auto* dragged = dynamic_cast<const DisqoraDuplicateDeckDragDropData*>(request->m_pData);
        // A deck held over itself, or data of another type, counts as handled but gets no target.
        if (dragged == nullptr || dragged->m_nDeck == deck)
            return true;
        request->m_pTarget = this;
        return true;
    }
    if (request->m_uFormat != DisqoraDragDropFormat::s_hDragDropFormat)
        return false;
    request->m_pTarget = this;
    return true;
}

// An outside drop passes through here twice: first with the files, then with the converted tracks,
// when it goes to the forwarded target or to the deck under the pointer.
bool FrameWindow::onDragReceive(QV::UIA::DragDropReceiveEventData* receive)
{
    if (receive == nullptr)
        return false;
    const QV::GP::Point point(receive->m_iX, receive->m_iY);
    if (receive->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormatExternal)
    {
        traceConversion(true, ".");
        DisqoraDragDropFormat converted;
        // Converted afresh, because the result made for the request ended with that call.
        if (!DisqoraDragDropFormat::convertDragDropFormat(m_pApp, receive, &converted))
        {
            traceConversion(true, " failed !");
            // The drop ends here, so the remembered target must not catch a later internal one.
            m_pForwardedDropTarget = nullptr;
            return false;
        }
        traceConversion(true, " done.");
        QV::UIA::DragDropReceiveEventData internal(*receive);
        internal.m_uFormat = DisqoraDragDropFormat::s_hDragDropFormat;
        internal.m_pData = &converted;
        return sendEvent(QV::UIA::kEventDragReceive, &internal);
    }
    if (QV::UIA::EventTarget* forwarded = m_pForwardedDropTarget)
    {
        // Cleared before the event goes out, so one request forwards at most one drop.
        m_pForwardedDropTarget = nullptr;
        forwarded->sendEvent(QV::UIA::kEventDragReceive, receive);
        return false;
    }
    const int deck = deckAtPoint(point);
    ControlManager* controls = m_pApp != nullptr ? m_pApp->getControlManager() : nullptr;
    if (deck < 0 || m_pApp == nullptr)
        return false;
    if (receive->m_uFormat == DisqoraDragDropFormat::s_hDragDuplicateDeck)
    {
        const auto* dragged = dynamic_cast<const DisqoraDuplicateDeckDragDropData*>(receive->m_pData);
        // The channel is the deck dropped on and the value is the deck dragged: deck 0 dropped on
        // deck 2 writes 0 to channel 2.
        if (dragged != nullptr && controls != nullptr)
            writeControl(controls->getControlByID(kDeckDuplicateControl), unsigned(deck), dragged->m_nDeck);
        return false;
    }
    if (receive->m_uFormat != DisqoraDragDropFormat::s_hDragDropFormat)
        return false;
    const auto* data = dynamic_cast<const DisqoraDragDropFormat*>(receive->m_pData);
    const SmartPtr<ContentList> list = data != nullptr ? data->getContentList() : SmartPtr<ContentList>();
    if (!list || list->getEntryCount() == 0)
        return false;
    // A list without a current entry has a negative index; its first entry is loaded then.
    const int index = list->getCurrentIndex() >= 0 ? list->getCurrentIndex() : 0;
    // The deck takes the focus before the load, and keeps it even if loadDeck then fails.
    if (controls != nullptr)
        writeControl(controls->getControlByID(kDeckFocusSelectControl), 0, deck);
    SmartPtr<ContentEntry> entry = list->getEntry(index);
    return entry && m_pApp->loadDeck(unsigned(deck), entry, data->m_bExternal);
}

} // namespace Base::GUI::MainWindow
