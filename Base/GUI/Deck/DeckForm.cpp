/*
 * Builds and keeps up one deck's panel: titles, letter, scrolling waveform, overview stripe,
 * phase/tempo bar and control bar. createAndInit comes first and stores the application, deck
 * number and right margins; reloadForm then finds the controls, sets them up, subscribes to
 * control changes and applies the settings. Later changes come in through onSettingsChanged and
 * onControlValueChanged, which update colours, modes and zoom buttons, and through resize and
 * onLayoutControls. The information modes in s_aiInfoDisplayMode are shared by all deck forms.
 */
#include "Base/GUI/Deck/DeckForm.h"

#include "Base/GUI/Deck/DisplayPhaseTempoBarForm.h"
#include "app/api/IAppBase.h"
#include "controls/Settings.h"
#include "engine/DisqoraEngine.h"
#include "engine/api/EngineControlIds.h"
#include "engine/deck/AudioDeckBase.h"
#include "engine/deck/MixerDeck.h"
#include "foundation/Log.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "uia/src/CursorManager.h"

#include <algorithm>
#include <cmath>

namespace Base::GUI::Deck
{

// One set for all forms, in the order of kInfoKeys. onSettingsDefaultValues hands out the array's
// present content, which onSettingsChanged overwrites, so the values here are the defaults only
// until settings have been read.
std::array<int, 6> DeckForm::s_aiInfoDisplayMode = {0, 10, 1, 0, 8, 3};

namespace
{

const wchar_t* const kInfoKeys[6] = {L"Fileinfo.Top.Left",    L"Fileinfo.Top.Mid",    L"Fileinfo.Top.Right",
                                     L"Fileinfo.Bottom.Left", L"Fileinfo.Bottom.Mid", L"Fileinfo.Bottom.Right"};

bool s_bSubFormsRegistered = false;

// Leaves out untouched when the key is missing, so the callers keep their earlier value.
bool readInt(const Settings& settings, const wchar_t* key, int& out)
{
    Value value;
    if (!settings.getEntry(String(key), value))
        return false;
    out = value.getInt();
    return true;
}

} // namespace

DeckForm::DeckForm()
{
    if (!s_bSubFormsRegistered)
    {
        s_bSubFormsRegistered = true;
        QV::KGL::Form::addFormClass(DisplayPhaseTempoBarForm::kFormClass, &DisplayPhaseTempoBarForm::createObject);
    }
    setORBMode(eORBPerRequest);
    m_pMoveCursor = &QV::UIA::CursorManager::setCursorPos;
    for (auto& cache : m_acInfoText)
        cache = {'X', 0};
}

DeckForm::~DeckForm()
{
    // The control bar is a member: its holder must let go of it before the members go.
    if (auto* holder = dynamic_cast<QV::KGL::TabSubFormControl*>(getControl(kControlBar)))
        holder->removeForm(&m_ControlBar);
    // m_controls is still needed here to find the controls, and the application must not call a
    // form that is gone.
    unsubscribe();
    if (m_pIApp != nullptr)
        m_pIApp->removeCallbackSink(this);
}

void DeckForm::unsubscribe()
{
    // The form goes before the controls it watches: no change may reach it afterwards.
    if (!m_bSubscribed)
        return;
    for (unsigned id : {unsigned(kWindowDeckZoom), unsigned(engine::DeckInputSelect)})
        if (Control* c = m_controls.get(id))
            c->removeCallbackSink(this);
    m_bSubscribed = false;
}

bool DeckForm::createAndInit(IAppBase* app, uint32_t formResourceID, eDisplayMode mode, unsigned deck)
{
    m_pIApp = app;
    setIAppBase(app);
    m_pApp = dynamic_cast<engine::DisqoraEngine*>(app);
    m_controls.setManager(app != nullptr ? app->getControlManager() : nullptr);
    m_eDisplayMode = mode;
    m_iDeck = deck;
    // Added before create, so a form whose creation failed is still known to the application; the
    // destructor removes it in either case.
    if (app != nullptr)
        app->addCallbackSink(this);
    if (!create(formResourceID))
        return false;
    const uint32_t subForms[] = {kWaveSubForm, kPhaseTempoBar, kControlBar};
    // The gap to the right edge as the form was created: a form 400 wide with a control ending at
    // 390 gives 10. onLayoutControls keeps this gap at later widths.
    for (size_t i = 0; i < m_aiSubFormMargins.size(); ++i)
        if (const QV::KGL::Control* control = getControl(subForms[i]))
            m_aiSubFormMargins[i] = getSize().x - control->getRect().right();
    return true;
}

void DeckForm::onLayoutControls(QV::GP::Point oldSize)
{
    QV::KGL::Form::onLayoutControls(oldSize);
    const uint32_t subForms[] = {kWaveSubForm, kPhaseTempoBar, kControlBar};
    for (size_t i = 0; i < m_aiSubFormMargins.size(); ++i)
        if (QV::KGL::Control* control = m_aiSubFormMargins[i] >= 0 ? getControl(subForms[i]) : nullptr)
        {
            const QV::GP::Rect& r = control->getRect();
            // With a gap of 10 a form of 500 puts the edge at 490; a form too narrow still leaves
            // the control one pixel wide.
            const int right = std::max(getSize().x - m_aiSubFormMargins[i], r.left() + 1);
            if (right != r.right())
                control->setPosition(QV::GP::Rect(r.left(), r.top(), right, r.bottom()));
        }
}

engine::deck::AudioDeckBase* DeckForm::deck() const
{
    return m_pIApp != nullptr ? m_pIApp->getDeck(m_iDeck) : nullptr;
}

QV::KGL::LabelControl* DeckForm::label(uint32_t id) const
{
    return dynamic_cast<QV::KGL::LabelControl*>(getControl(id));
}

// The waveform lies one form deeper than the stripe, in the form embedded in kWaveSubForm; the
// result is null if a step of that path fails.
QV::KGL::WaveDisplayControl* DeckForm::getWaveDisplayControl() const
{
    auto* sub = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kWaveSubForm));
    QV::KGL::Form* form = sub != nullptr ? sub->getEmbeddedForm() : nullptr;
    return form != nullptr ? dynamic_cast<QV::KGL::WaveDisplayControl*>(form->getControl(kWave)) : nullptr;
}

QV::KGL::WaveDisplayControl* DeckForm::getStripeControl() const
{
    return dynamic_cast<QV::KGL::WaveDisplayControl*>(getControl(kStripe));
}

float DeckForm::getStripeTotalTime() const
{
    engine::deck::AudioDeckBase* d = deck();
    return d != nullptr ? d->getTimeTotal() : 0.0f;
}

bool DeckForm::reloadForm()
{
    // May run again on a form already bound: the old subscriptions go first so that none is
    // doubled, and m_bBound stays false unless the end is reached.
    unsubscribe();
    m_bBound = false;
    // kTitle2 is demanded in the big display only. The waveform isn't in the list; when it is
    // missing, its block below is skipped and no control is subscribed to.
    std::vector<uint32_t> required = {kTitle1, kPhaseTempoBar, kControlBar, kDeckLetter, kStripe};
    if (m_eDisplayMode == eDisplayModeBig)
        required.push_back(kTitle2);
    for (uint32_t id : required)
        if (getControl(id) == nullptr)
        {
            String text;
            text.format(L"Deck form %u lacks its control %u; deck %c stays empty.", getID(), id, char('A' + m_iDeck));
            Log::log(Log::eError, text);
            return false;
        }

    // Deck letter.
    static constexpr uint32_t kLetters[2][4] = {{122, 123, 124, 125}, {127, 128, 129, 130}};
    // First row for the big display, second for the others; the mask keeps the deck number inside
    // the four columns. Deck 1 in the big display gets 123.
    if (auto* letter = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kDeckLetter)))
        letter->setPictureID(kLetters[m_eDisplayMode == eDisplayModeBig ? 0 : 1][m_iDeck & 3]);

    // Scrolling waveform.
    if (QV::KGL::WaveDisplayControl* wave = getWaveDisplayControl())
    {
        auto* sub = static_cast<QV::KGL::SubFormControl*>(getControl(kWaveSubForm));
        for (uint32_t id : {kZoomIn, kZoomOut, kZoomMid})
            if (QV::KGL::Control* button = sub->getEmbeddedForm()->getControl(id))
                button->addEventListener(this);
        for (unsigned id : {unsigned(kWindowDeckZoom), unsigned(engine::DeckInputSelect)})
            if (Control* c = m_controls.get(id))
                c->addCallbackSink(this, 1, int(m_iDeck));
        m_bSubscribed = true;
        wave->setBackgroundColor(0);
        wave->m_bInvalidateAtOnce = false;
        wave->setBackgroundPictureID(142, 0);
        wave->setColor(0, 0xff000000);
        wave->setColor(1, 0xff000000);
        wave->m_hHoverCursor = QV::UIA::CursorManager::s_hStdCursors[QV::UIA::CursorManager::eSC_POINTING_HAND];
        wave->m_bShowHoverCursor = true;
        wave->setBeatColor(0x78ffffff);
        wave->setMarkerPicture(93);
        wave->setDisplayFontID(1);
        wave->addEventListener(this);
    }

    // Overview stripe.
    if (QV::KGL::WaveDisplayControl* stripe = getStripeControl())
    {
        stripe->setMarkerPicture(31);
        stripe->m_bShowHoverCursor = false;
        stripe->setBackgroundColor(0);
        // The stripe takes over the picture of the label behind it, with the distance between
        // their tops: a stripe at 40 over a label at 36 passes 4.
        if (QV::KGL::LabelControl* back = label(kStripeBackground))
            stripe->setBackgroundPictureID(back->getPictureID(), stripe->getRect().top() - back->getRect().top());
        stripe->setColor(0, 0xff7a7464);
        stripe->setColor(1, 0xffc3bcaa);
        stripe->setPlayMarkerAreaColor(0xa0505050);
        stripe->setEnvelopeData(0, m_acStripeEnvelope0.data());
        stripe->setEnvelopeData(1, m_acStripeEnvelope1.data());
        stripe->setDisplayFontID(1);
        stripe->addEventListener(this);
    }

    // Phase/tempo bar.
    auto* barHolder = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kPhaseTempoBar));
    m_pPhaseTempoBar =
        barHolder != nullptr ? dynamic_cast<DisplayPhaseTempoBarForm*>(barHolder->getEmbeddedForm()) : nullptr;
    if (m_pPhaseTempoBar != nullptr)
    {
        m_pPhaseTempoBar->setData(m_pIApp, m_iDeck, m_eDisplayMode);
        m_pPhaseTempoBar->reloadForm();
    }

    // Control bar.
    auto* holder = dynamic_cast<QV::KGL::TabSubFormControl*>(getControl(kControlBar));
    // The bar is a member and survives a reload, so one already initialised is left as it is. It
    // gets the resource manager before createAndInit, which creates its form from a resource.
    if (holder != nullptr && !m_ControlBar.isInitialized())
    {
        m_ControlBar.setResourceManager(getResourceManager());
        if (m_ControlBar.createAndInit(m_eDisplayMode == eDisplayModeBig ? kControlBarBig : kControlBarSmall, m_pIApp,
                                       m_eDisplayMode, m_iDeck))
        {
            holder->addForm(&m_ControlBar, false);
            holder->activateForm(&m_ControlBar);
        }
    }
    m_bBound = true;
    // Applies the current settings at once; they serve as both old and new, and the old ones
    // aren't read.
    if (m_pIApp != nullptr && m_pIApp->getSettings() != nullptr)
        onSettingsChanged(m_pIApp, *m_pIApp->getSettings(), *m_pIApp->getSettings());
    return true;
}

void DeckForm::onSettingsDefaultValues(IAppBase*, Settings& settings)
{
    for (size_t i = 0; i < 6; ++i)
        settings.setEntry(String(kInfoKeys[i]), Value(s_aiInfoDisplayMode[i]), true);
}

void DeckForm::onSettingsChanged(IAppBase*, const Settings&, const Settings& settings)
{
    for (size_t i = 0; i < 6; ++i)
        readInt(settings, kInfoKeys[i], s_aiInfoDisplayMode[i]);
    int warning = 0;
    // A negative warning time would wrap to years of warning: it counts as no warning.
    if (readInt(settings, L"Wavedisplay.WarningClock", warning))
        m_uWarningTime = unsigned(std::max(warning, 0));
    int view = 0;
    if (readInt(settings, L"Wavedisplay.Stripeview", view) && view != m_iStripeViewMode)
    {
        m_iStripeViewMode = view;
        m_bStripeDirty = true;
    }
    updateColors();
    Value focus;
    if (settings.getEntry(String(L"View.DeckFocus"), focus))
        m_bDeckFocus = focus.getBool();
}

// Sets the waveform's colours from the application's settings and the deck's input. Without a
// waveform it returns at once, and then the sample preview mode isn't set either.
void DeckForm::updateColors()
{
    QV::KGL::WaveDisplayControl* wave = getWaveDisplayControl();
    if (wave == nullptr || m_pIApp == nullptr || m_pIApp->getSettings() == nullptr)
        return;
    const Settings& settings = *m_pIApp->getSettings();
    Value highlight;
    // A missing entry counts as off here, but as on for the minute markers below.
    const bool beats = settings.getEntry(String(L"Wavedisplay.Highlight.Beatmarkers"), highlight) && highlight.getBool();
    wave->setBeatColor(beats ? 0xebffffff : 0x78ffffff);
    Value minutes;
    const bool showMinutes = !settings.getEntry(String(L"Wavedisplay.ShowMinuteMarkers"), minutes) || minutes.getBool();
    if (showMinutes != m_bMinuteMarkers)
    {
        m_bMinuteMarkers = showMinutes;
        m_bForceRedraw = true;
    }
    readInt(settings, L"Wavedisplay.Channels", m_iWaveChannels);
    readInt(settings, L"Wavedisplay.Colors", m_iWaveColors);
    // A nonzero input selection forces the row with id -1, whatever colour scheme the settings
    // hold.
    const int scheme = m_controls.read(engine::DeckInputSelect, m_iDeck) != 0 ? -1 : m_iWaveColors;
    struct Scheme
    {
        int id;
        uint32_t envelope0, envelope1, background;
    };
    static constexpr Scheme kSchemes[] = {{0, 0xfff4c400, 0x808d7131, 142},
                                          {1, 0xff72b5c3, 0x80176a8d, 142},
                                          {2, 0xff4a1010, 0x80940500, 202},
                                          {-1, 0xff69665d, 0x80787368, 142}};
    // A scheme number without a row changes nothing, so the last colours stay.
    for (const Scheme& s : kSchemes)
        if (s.id == scheme)
        {
            wave->setColor(0, s.envelope0);
            wave->setColor(1, s.envelope1);
            wave->setBackgroundPictureID(s.background, -1);
        }
    if (engine::deck::AudioDeckBase* d = deck())
    {
        // 1 turns the preview mode on and 2 turns it off; with another value the deck keeps its
        // mode.
        if (m_iWaveChannels == 1)
            d->setSamplePreviewMode(true);
        else if (m_iWaveChannels == 2)
            d->setSamplePreviewMode(false);
    }
}

// With an external mixer, volume and crossfader here don't count and the deck is taken as audible.
bool DeckForm::isAudible() const
{
    engine::deck::MixerDeck* mixer = m_pIApp != nullptr ? m_pIApp->getMixer() : nullptr;
    if (mixer != nullptr && mixer->getExternalMixer())
        return true;
    if (m_controls.read(engine::DeckVolume, m_iDeck) <= 0)
        return false;
    const int assign = m_controls.read(engine::DeckXFaderAssign, m_iDeck);
    const int fader = m_controls.read(engine::XFader, 0);
    // A negative assignment is silenced at fader 255, a positive one at 0. With assignment 0 the
    // crossfader has no effect.
    return !((assign < 0 && fader == 255) || (assign > 0 && fader == 0));
}

void DeckForm::updateDeckLetter(bool force)
{
    const int focused = m_controls.read(engine::DeckFocusSelect, 0);
    const bool audible = isAudible();
    if (!force && focused == m_iLastFocusDeck && audible == m_bLastAudible)
        return;
    m_iLastFocusDeck = focused;
    m_bLastAudible = audible;
    const bool isFocused = m_bDeckFocus && focused == int(m_iDeck);
    // Indexes 0 and 1 are for the focused deck, 2 and 3 for the others, the odd one being silent:
    // an unfocused silent deck gives 2 + 1 = 3.
    if (auto* letter = dynamic_cast<QV::KGL::SwitchControl*>(getControl(kDeckLetter)))
        letter->setIndex((isFocused ? 0 : 2) + (audible ? 0 : 1));
}

void DeckForm::onControlValueChanged(Control* control, int)
{
    if (control == nullptr)
        return;
    if (control->getID() == kWindowDeckZoom)
    {
        auto* sub = dynamic_cast<QV::KGL::SubFormControl*>(getControl(kWaveSubForm));
        QV::KGL::Form* form = sub != nullptr ? sub->getEmbeddedForm() : nullptr;
        // Read on the form's own deck channel. A value outside -1 to 1 leaves the buttons as they
        // are; otherwise the one that matches gets index 1.
        const int z = control->getValue(m_iDeck);
        if (form == nullptr || z < -1 || z > 1)
            return;
        const std::pair<uint32_t, int> buttons[] = {{kZoomIn, 1}, {kZoomMid, 0}, {kZoomOut, -1}};
        for (const auto& [id, value] : buttons)
            if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(form->getControl(id)))
                button->setIndex(value == z ? 1 : 0);
    }
    else if (control->getID() == engine::DeckInputSelect)
        updateColors();
}

void DeckForm::resize(QV::GP::Point size)
{
    QV::KGL::Form::resize(size);
    if (m_eDisplayMode != eDisplayModeBig || !isInitialized())
        return;
    QV::KGL::Control* title1 = getControl(kTitle1);
    QV::KGL::Control* first = getControl(kInfoFirst);
    if (title1 == nullptr || first == nullptr)
        return;
    // The info fields keep to the right edge. Their first column takes 64 pixels from the title and
    // shows only where the title keeps room for a track's name beside it, so a deck made wider
    // (the pitch fader hidden) does not cut its title short.
    constexpr int32_t kTitleRoom = 180;
    // A first column starting at 242 with the title at 60 leaves 242 - 60 - 2 = 180, just enough
    // to show it; at 241 it is hidden.
    const bool column = size.x > 299 && first->getRect().left() - title1->getRect().left() - 2 >= kTitleRoom;
    for (uint32_t id : {kInfoFirst, kInfoFirst + 3})
        if (getControl(id) != nullptr)
            setControlVisible(id, column);
    // The titles end two pixels before the first field still shown, which is in the second column
    // when the first is hidden.
    QV::KGL::Control* reference = getControl(column ? kInfoFirst : kInfoFirst + 1);
    if (reference == nullptr)
        return;
    const int32_t width = reference->getRect().left() - title1->getRect().left() - 2;
    for (uint32_t id : {kTitle1, kTitle2})
        if (QV::KGL::Control* title = getControl(id))
        {
            QV::GP::Rect r = title->getRect();
            if (r.width() != width)
                setControlPosition(id, QV::GP::Rect(r.left(), r.top(), r.left() + width, r.bottom()));
        }
}

// Maps 0 to 100 percent onto 0.1 to 0.9, so 50 gives 0.5.
void DeckForm::setWaveDisplayNeedlePos(unsigned percent)
{
    m_fNeedlePos = 0.1f + 0.008f * float(percent);
}

unsigned DeckForm::getWaveDisplayNeedlePos() const
{
    // The inverse, rounded to the nearest percent by the added 0.5: a position of 0.5 gives about
    // 50.5 and so 50. The clamp holds positions outside 0.1 to 0.9 at 0 or 100.
    const int percent = int((m_fNeedlePos - 0.1f) * 124.99999f + 0.5f);
    return unsigned(std::clamp(percent, 0, 100));
}

void DeckForm::showTempoKnob(bool show)
{
    // The bar lays itself out from its width: the knob takes its room there, and gives it back
    // to the phase meter when hidden.
    if (m_pPhaseTempoBar != nullptr)
        m_pPhaseTempoBar->showTempoKnob(show);
}

} // namespace Base::GUI::Deck
