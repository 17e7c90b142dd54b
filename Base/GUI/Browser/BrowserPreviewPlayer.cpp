/*
 * Sends tracks to the application's preview deck and mirrors that deck in the player's label,
 * start/stop control and waveform stripe. A request from prelisten, the load-selected control or a
 * drop just asks the application to load or unload; what is shown follows later from the deck's
 * report in onDeckEntryChanged, which leads through showDeckEntry to updateStripe. Reports from
 * another thread wait in m_pending, guarded by m_pendingLock, until onUpdate takes them. setOwner
 * has to run on the user-interface thread, because it records the thread that reports are compared
 * with.
 */
#include "Base/GUI/Browser/BrowserPreviewPlayer.h"

#include "Base/GUI/Browser/BrowserFormBase.h"
#include "app/api/IAppBase.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "engine/deck/AudioDeckBase.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"

#include <algorithm>

namespace Base::GUI::Browser
{

namespace
{

constexpr uint32_t kStripeBackground = 0xff3a4040;
constexpr uint32_t kStripeEnvelope0 = 0xff6e7172;
constexpr uint32_t kStripeEnvelope1 = 0xffb7b8b9;
// The waveform control keeps three pixels free at either side.
constexpr int kStripeMargin = 6;

std::string labelOf(const SmartPtr<ContentEntryTrack>& track)
{
    return std::string(static_cast<const char*>(track->getArtist())) + " - " +
           static_cast<const char*>(track->getTitle());
}

} // namespace

BrowserPreviewPlayer::BrowserPreviewPlayer() = default;

BrowserPreviewPlayer::~BrowserPreviewPlayer()
{
    // A null owner runs the withdrawing half of setOwner, so the control, panel and application
    // let go of the player before its members are destroyed.
    setOwner(nullptr, nullptr);
    m_guiAccessors.reset(false);
}

void BrowserPreviewPlayer::setOwner(IAppBase* app, BrowserFormBase* owner)
{
    // Every sink the player holds goes first: a player taken out of the panel must never be
    // called by the control, the list or the application again.
    if (m_pLoadSelected != nullptr)
        m_pLoadSelected->removeCallbackSink(this);
    // Cleared so that the next onReloadForm looks the control up again and registers the sink
    // anew.
    m_pLoadSelected = nullptr;
    // The panel may hold another player by now, and that one must stay registered.
    if (m_pOwner != nullptr && m_pOwner->getPreListen() == this)
        m_pOwner->setPreListen(nullptr);
    if (m_pApp != nullptr)
        m_pApp->removeCallbackSink(this);
    // Application and owner go together: without an owner the base is given no application either.
    if (owner == nullptr)
        app = nullptr;
    BrowserComponentBase::setOwner(app, owner);
    // onDeckEntryChanged takes this thread as the one on which controls may be touched.
    m_mainThread = std::this_thread::get_id();
    // The lookup keeps the control from being created twice when an owner is set again, since the
    // player leaves it in the manager when it goes.
    if (m_pControlManager != nullptr && m_pControlManager->getControlByID(kLoadSelectedControl) == nullptr)
        m_pControlManager->createControl(String("Browser PreviewPlayer Load Selected"), kLoadSelectedControl, 1, 1,
                                         0, 1, 0);
    if (m_pApp != nullptr)
        m_pApp->addCallbackSink(this);
    if (m_pOwner != nullptr)
        m_pOwner->setPreListen(this);
}

void BrowserPreviewPlayer::onReloadForm()
{
    // A form without one of these controls leaves a null pointer, which the later uses test for.
    m_pLabel = dynamic_cast<QV::KGL::LabelControl*>(getControl(kLabel));
    m_pStripeControl = dynamic_cast<QV::KGL::WaveDisplayControl*>(getControl(kStripe));
    if (m_pStripeControl != nullptr)
    {
        m_pStripeControl->setBackgroundColor(kStripeBackground);
        m_pStripeControl->setColor(0, kStripeEnvelope0);
        m_pStripeControl->setColor(1, kStripeEnvelope1);
        // No real width is -1, so the next updateStripe gets past its unchanged check and fills
        // the newly loaded control.
        m_nStripeWidth = -1;
    }
    // The accessors are built anew at each reload, as they are tied to the controls of the form
    // just loaded.
    m_guiAccessors.reset(true);
    if (m_pControlManager == nullptr)
        return;
    if (Control* startStop = m_pControlManager->getControlByID(kStartStopControl))
        if (QV::KGL::Control* button = getControl(kPlaySwitch))
        {
            m_guiAccessors.createAccessor(startStop, mapping::ControlAccessorBase::eAccessToggle, 0, button,
                                          mapping::ControlAccessorGUI::eGUISwitchLeft);
            m_guiAccessors.addGUIHandler(startStop, 0, button);
        }
    if (Control* seek = m_pControlManager->getControlByID(kSeekControl))
        if (QV::KGL::Control* slider = getControl(kPosition))
        {
            m_guiAccessors.createAccessor(seek, mapping::ControlAccessorBase::eAccessDirect, 0, slider,
                                          mapping::ControlAccessorGUI::eGUISlider);
            m_guiAccessors.addGUIHandler(seek, 0, slider);
        }
    // The sink outlives a reload: it is added once and stays until setOwner clears the pointer.
    if (m_pLoadSelected == nullptr)
    {
        m_pLoadSelected = m_pControlManager->getControlByID(kLoadSelectedControl);
        if (m_pLoadSelected != nullptr)
            m_pLoadSelected->addCallbackSink(this, 1, Control::kAllChannels);
    }
}

void BrowserPreviewPlayer::onUpdate(bool)
{
    // Waiting reports go first, so the stripe is checked against the entry now on the deck. The
    // second call catches a resized control or a deck that asks for a new stripe, and returns
    // early otherwise.
    takePendingReports();
    updateStripe();
}

void BrowserPreviewPlayer::prelisten(SmartPtr<ContentEntry>& entry)
{
    if (m_pApp == nullptr || !entry)
        return;
    // Compares entry objects, not track IDs: a different object for the same track loads again
    // instead of stopping.
    if (m_pApp->getPreviewEntry().get() == entry.get())
        m_pApp->unloadPreviewDeck();
    else
        loadPreviewDeck(entry);
}

void BrowserPreviewPlayer::loadPreviewDeck(const SmartPtr<ContentEntry>& entry)
{
    if (m_pApp == nullptr)
        return;
    // Set before the call, so a report that arrives before it returns already finds the flag.
    m_bLoading = true;
    SmartPtr<ContentEntry> load = entry;
    m_pApp->loadPreviewDeck(load);
}

void BrowserPreviewPlayer::onDeckEntryChanged(IAppBase*, int deck, SmartPtr<ContentEntry>& entry)
{
    if (deck != kPreviewDeck)
        return;
    if (std::this_thread::get_id() != m_mainThread)
    {
        // The queue holds a smart pointer, which keeps the entry alive until the next update shows
        // it.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        m_pending.push_back(entry);
        return;
    }
    // Older reports are shown first so that this one has the last word: with track A waiting and a
    // null entry arriving here, A is shown and then cleared.
    takePendingReports();
    showDeckEntry(entry);
}

void BrowserPreviewPlayer::takePendingReports()
{
    std::deque<SmartPtr<ContentEntry>> reports;
    {
        // The queue is emptied by a swap under the lock and shown without it, so the reporting
        // thread never waits for the controls to be redrawn.
        std::lock_guard<std::mutex> lock(m_pendingLock);
        reports.swap(m_pending);
    }
    for (const SmartPtr<ContentEntry>& entry : reports)
        showDeckEntry(entry);
}

void BrowserPreviewPlayer::showDeckEntry(const SmartPtr<ContentEntry>& entry)
{
    // A track report fills the label. A null report while a load is pending shows "Loading..." and
    // uses the flag up, so a second null report leaves the label empty.
    m_pEntry = SmartPtr<ContentEntryTrack>();
    std::string text;
    if (entry && entry->getEntryType() == eContentEntryTypeTrack)
    {
        m_pEntry = SmartPtr<ContentEntryTrack>(static_cast<ContentEntryTrack*>(entry.get()));
        text = labelOf(m_pEntry);
    }
    else if (!entry && m_bLoading)
    {
        text = "Loading...";
        m_bLoading = false;
    }
    if (m_pLabel != nullptr)
        m_pLabel->setText(text);
    // The play switch is bound to this same control, so it follows the deck: 1 with a track, 0
    // without.
    if (m_pControlManager != nullptr)
        if (Control* startStop = m_pControlManager->getControlByID(kStartStopControl))
            startStop->setValue(0, m_pEntry ? 1 : 0);
    updateStripe();
}

void BrowserPreviewPlayer::updateStripe()
{
    if (m_pStripeControl == nullptr)
        return;
    const int width = m_pStripeControl->getRect().width();
    const bool hasStripe = m_pEntry && m_pEntry->hasStripe(false);
    engine::deck::AudioDeckBase* deck = m_pApp != nullptr ? m_pApp->getDeck(kPreviewDeck) : nullptr;
    // Recomputes when the width, the presence of a stripe or the deck changed, or when the deck
    // asks for it. A new track with all else equal is noticed through wantStripeUpdate alone.
    if (width == m_nStripeWidth && hasStripe == m_bHasStripe && deck == m_pStripeDeck &&
        (deck == nullptr || !deck->wantStripeUpdate()))
        return;
    m_nStripeWidth = width;
    m_bHasStripe = hasStripe;
    m_pStripeDeck = deck;
    // A control 600 wide gets 2048 * 2 = 4096 bytes per envelope, one 3000 wide gets 6000.
    const size_t bytes = size_t(std::max(width, kMaxStripePoints)) * 2;
    m_aEnvelope0.resize(bytes);
    m_aEnvelope1.resize(bytes);
    // Width 600 gives 594 points, width 3000 is capped at 2048, and width 4 gives -2, which takes
    // the empty branch below.
    m_nStripePoints = std::min(width - kStripeMargin, kMaxStripePoints);
    // A control too narrow for one point, or no preview deck to ask, shows an empty stripe
    // rather than asking the deck for a negative count.
    if (m_nStripePoints <= 0 || deck == nullptr)
    {
        m_nStripePoints = 0;
        std::fill(m_aEnvelope0.begin(), m_aEnvelope0.end(), 0);
        std::fill(m_aEnvelope1.begin(), m_aEnvelope1.end(), 0);
    }
    else
    {
        if (const TrackID id = m_pEntry ? m_pEntry->getID() : TrackID(); !id.isNull())
            deck->loadStripeData(&id);
        deck->calculateStripeGraphic(int(deck->getTimeTotal()), unsigned(m_nStripePoints), 1, m_aEnvelope0.data(),
                                     m_aEnvelope1.data(), width);
    }
    // Handed over after every recomputation, because resize may have moved the buffers.
    m_pStripeControl->setEnvelopeData(0, m_aEnvelope0.data());
    m_pStripeControl->setEnvelopeData(1, m_aEnvelope1.data());
    m_pStripeControl->invalidate(0);
}

void BrowserPreviewPlayer::onControlValueChanged(Control* control, int channel)
{
    // The reset to 0 is ignored here, so a press acts once.
    if (control == nullptr || control->getID() != kLoadSelectedControl || channel < 0 ||
        control->getValue(unsigned(channel)) == 0)
        return;
    if (m_pOwner != nullptr)
        if (SmartPtr<ContentList> list = m_pOwner->getPageListList())
        {
            const int selected = list->getTopSelection();
            if (selected >= 0)
                if (SmartPtr<ContentEntry> entry = list->getEntry(selected))
                    prelisten(entry);
        }
    // Back to 0 so that the next press is a change of value again.
    control->setValueSilent(unsigned(channel), 0);
}

} // namespace Base::GUI::Browser
