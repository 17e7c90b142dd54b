// Dragging from and onto the pre-listen player: a drag that starts on it carries the preview deck
// to a play deck; tracks and play decks dropped on it are pre-listened.
#include "Base/GUI/Browser/BrowserPreviewPlayer.h"

#include "app/api/IAppBase.h"
#include "engine/deck/MixerDeck.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Browser
{

namespace
{

// The tracks of a drag of tracks; none when there are none.
SmartPtr<ContentList> draggedTracks(const QV::UIA::DragDropRequestEventData& drag)
{
    const auto* dragged = dynamic_cast<const DisqoraDragDropFormat*>(drag.m_pData);
    SmartPtr<ContentList> list = dragged != nullptr ? dragged->getContentList() : SmartPtr<ContentList>();
    return list && list->getEntryCount() > 0 ? list : SmartPtr<ContentList>();
}

} // namespace

bool BrowserPreviewPlayer::onEvent(uint32_t id, QV::UIA::EventData* data)
{
    switch (id)
    {
    case QV::UIA::kEventMouseButton:
    {
        if (!BrowserComponentBase::onEvent(id, data) && data != nullptr)
            m_bMouseDown = static_cast<QV::UIA::MouseButtonEventData*>(data)->m_uAction != QV::UIA::kMouseRelease;
        return true;
    }
    case QV::UIA::kEventMouseMove:
        if (m_bMouseDown && m_pEntry)
        {
            m_bMouseDown = false;
            m_dragData.m_nDeck = kPreviewDeck;
            DisqoraDragDropFormat::startDrag(m_pApp, this, DisqoraDragDropFormat::s_hDragDuplicateDeck, &m_dragData);
        }
        return BrowserComponentBase::onEvent(id, data);
    case QV::UIA::kEventDragRequest:
        return onDragRequest(static_cast<QV::UIA::DragDropRequestEventData*>(data));
    case QV::UIA::kEventDragReceive:
        if (onDragReceive(static_cast<QV::UIA::DragDropReceiveEventData*>(data)))
            return true;
        return BrowserComponentBase::onEvent(id, data);
    case QV::UIA::kEventDragFinished:
        // The source keeps its data until its drag has ended.
        m_dragData = DisqoraDuplicateDeckDragDropData();
        return BrowserComponentBase::onEvent(id, data);
    default:
        return BrowserComponentBase::onEvent(id, data);
    }
}

bool BrowserPreviewPlayer::onDragRequest(QV::UIA::DragDropRequestEventData* request)
{
    if (request == nullptr)
        return false;
    if (request->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormat)
    {
        if (!draggedTracks(*request))
            return false;
        request->m_pTarget = this;
        return true;
    }
    if (request->m_uFormat == DisqoraDragDropFormat::s_hDragDuplicateDeck)
    {
        // The player's own drag is refused: it would only reload what it plays.
        const auto* deck = dynamic_cast<const DisqoraDuplicateDeckDragDropData*>(request->m_pData);
        if (deck == nullptr || deck->m_nDeck < 0 || deck->m_nDeck == kPreviewDeck)
            return false;
        request->m_pTarget = this;
        return true;
    }
    return false;
}

bool BrowserPreviewPlayer::onDragReceive(QV::UIA::DragDropReceiveEventData* drop)
{
    if (drop == nullptr)
        return false;
    if (drop->m_uFormat == DisqoraDragDropFormat::s_hDragDropFormat)
    {
        const SmartPtr<ContentList> list = draggedTracks(*drop);
        if (!list)
            return false;
        loadPreviewDeck(list->getEntry(0));
        return true;
    }
    if (drop->m_uFormat == DisqoraDragDropFormat::s_hDragDuplicateDeck)
    {
        const auto* deck = dynamic_cast<const DisqoraDuplicateDeckDragDropData*>(drop->m_pData);
        // Only the play decks A to D: a deck index beyond them names nothing to take.
        if (deck != nullptr && deck->m_nDeck >= 0 && deck->m_nDeck < kPreviewDeck && m_pApp != nullptr)
            if (engine::deck::MixerDeck* decks = m_pApp->getMixer())
                loadPreviewDeck(decks->getCurrentEntry(deck->m_nDeck));
        return false;
    }
    return false;
}

} // namespace Base::GUI::Browser
