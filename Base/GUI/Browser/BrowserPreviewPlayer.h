// The browser's pre-listen player: the strip in which the DJ hears a track on the preview deck
// (deck 4) before loading it into a play deck. It shows the previewed track's artist and title, a
// play/stop switch and a position slider bound to the application's preview controls, and the
// track's waveform stripe. Tracks reach it from the track list's pre-listen cell (the list page
// hands the request to the panel's BrowserPreListen, which the player is while it has an owner)
// and from the mappable "Browser PreviewPlayer Load Selected".
//
// User-interface thread, except onDeckEntryChanged: a completed load is reported on the deck
// set's load thread, so that report is only kept and shown in the next update.
#pragma once

#include "Base/GUI/Browser/BrowserComponentBase.h"
#include "Base/GUI/Browser/BrowserPreListen.h"
#include "Base/GUI/Browser/DisqoraDragDropFormat.h"
#include "app/api/IAppBaseSink.h"
#include "collection/ContentEntryTrack.h"
#include "controls/ControlSink.h"
#include "mapping/ControlAccessorManagerGUI.h"

#include <deque>
#include <mutex>
#include <thread>
#include <vector>

namespace QV::KGL
{
class LabelControl;
class WaveDisplayControl;
} // namespace QV::KGL

namespace engine::deck
{
class AudioDeckBase;
}

namespace Base::GUI::Browser
{

class BrowserPreviewPlayer : public BrowserComponentBase,
                             public QV::KGL::ControlListener,
                             private ControlSink,
                             public BrowserPreListen,
                             private IAppBaseSink
{
public:
    static constexpr const char* kClassID = "Disqora.BrowserPreviewPlayer";
    static constexpr uint32_t kFormID = 14;
    static constexpr int kPreviewDeck = 4;
    // Controls of the player's form.
    static constexpr uint32_t kLabel = 1;
    static constexpr uint32_t kPlaySwitch = 12;
    static constexpr uint32_t kPosition = 14;
    static constexpr uint32_t kStripe = 90000;
    // Application controls.
    static constexpr unsigned kStartStopControl = 2096;
    static constexpr unsigned kSeekControl = 2097;
    static constexpr unsigned kLoadSelectedControl = 3137;
    static constexpr int kMaxStripePoints = 2048;

    BrowserPreviewPlayer();
    ~BrowserPreviewPlayer() override;

    static QV::KGL::Form* createObject() { return new BrowserPreviewPlayer(); }

    // A null owner withdraws the player from the application, the control and the panel.
    void setOwner(IAppBase* app, BrowserFormBase* owner) override;
    void onReloadForm() override;
    void onUpdate(bool force) override;
    bool onControlEvent(uint32_t, uint32_t, QV::KGL::ControlEventData*) override { return false; }
    // Mouse presses and moves start a drag of the preview deck; dragged tracks and decks are
    // dropped on the player to pre-listen them.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool onDragRequest(QV::UIA::DragDropRequestEventData* request);
    bool onDragReceive(QV::UIA::DragDropReceiveEventData* drop);
    const DisqoraDuplicateDeckDragDropData& getDragData() const { return m_dragData; }

    // Pre-listening the track already in the preview deck stops pre-listening.
    void prelisten(SmartPtr<ContentEntry>& entry) override;
    void loadPreviewDeck(const SmartPtr<ContentEntry>& entry);
    void updateStripe();

    void onDeckEntryChanged(IAppBase* app, int deck, SmartPtr<ContentEntry>& entry) override;

    const SmartPtr<ContentEntryTrack>& getEntry() const { return m_pEntry; }
    int getStripePoints() const { return m_nStripePoints; }

private:
    void onControlValueChanged(Control* control, int channel) override;
    void showDeckEntry(const SmartPtr<ContentEntry>& entry);
    void takePendingReports();

    mapping::ControlAccessorManagerGUI m_guiAccessors;
    QV::KGL::WaveDisplayControl* m_pStripeControl = nullptr;
    QV::KGL::LabelControl* m_pLabel = nullptr;
    int m_nStripeWidth = 0;
    bool m_bHasStripe = false;
    int m_nStripePoints = 0;
    // The preview deck the stripe was last computed from; none while the deck is not playing a track.
    engine::deck::AudioDeckBase* m_pStripeDeck = nullptr;
    // Two bytes per pixel column of the waveform control, which reads (and the deck fills) as
    // many columns as the control is wide, however few points the stripe has: resized only when
    // the control's width changes.
    std::vector<signed char> m_aEnvelope0;
    std::vector<signed char> m_aEnvelope1;
    bool m_bLoading = false;
    DisqoraDuplicateDeckDragDropData m_dragData;
    bool m_bMouseDown = false;
    SmartPtr<ContentEntryTrack> m_pEntry;
    Control* m_pLoadSelected = nullptr;
    std::thread::id m_mainThread;
    // Reports of the preview deck that came on another thread, oldest first.
    std::mutex m_pendingLock;
    std::deque<SmartPtr<ContentEntry>> m_pending;
};

} // namespace Base::GUI::Browser
