// What the DJ watches and touches for one deck: the deck letter, the title lines, up to six info
// fields, the scrolling waveform around the play position, the overview stripe of the whole
// track, the phase/tempo bar and the control bar. The main window owns one per deck and style and
// calls update once per frame. The form reads the deck through the application's deck interface
// and acts by writing application controls.
//
// User-interface thread only. Deck state is read through the deck's getters, which are single
// atomic loads (AudioDeckBase), and control values through Control's atomics.
#pragma once

#include "Base/GUI/Deck/DeckControlBarForm.h"
#include "Base/GUI/Deck/DeckControls.h"
#include "Base/GUI/Deck/DisplayMode.h"
#include "Base/GUI/Panels/TooltipFormBase.h"
#include "app/api/IAppBaseSink.h"
#include "collection/TrackID.h"
#include "foundation/String.h"
#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"

#include <array>

namespace engine
{
class DisqoraEngine;
}
namespace engine::deck
{
class AudioDeckBase;
}
namespace QV::KGL
{
class WaveDisplayControl;
class LabelControl;
} // namespace QV::KGL
namespace QV::UIA
{
struct MouseButtonEventData;
struct MouseEventData;
struct MouseWheelEventData;
} // namespace QV::UIA

namespace Base::GUI::Deck
{

class DisplayPhaseTempoBarForm;

class DeckForm : public Panels::TooltipFormBase,
                 public QV::KGL::ControlListener,
                 public ControlSink,
                 public IAppBaseSink
{
public:
    // Control ids of the deck form resources.
    static constexpr uint32_t kWaveSubForm = 2, kWave = 130, kZoomIn = 32, kZoomOut = 33, kZoomMid = 34,
                              kStripeBackground = 3, kTitle1 = 5, kTitle2 = 9, kPhaseTempoBar = 8, kControlBar = 11,
                              kDeckLetter = 40, kInfoFirst = 10004, kStripe = 90000;
    static constexpr uint32_t kControlBarBig = 75, kControlBarSmall = 79;
    static constexpr int kMaxColumns = 2048;

    // The six info-field modes, shared by all deck forms: top left, mid, right, bottom left, mid,
    // right.
    static std::array<int, 6> s_aiInfoDisplayMode;

    DeckForm();
    ~DeckForm() override;

    bool createAndInit(IAppBase* app, uint32_t formResourceID, eDisplayMode mode, unsigned deck);
    // False, with a log line, when the form resource lacks a control the form cannot work
    // without (5, 8, 11, 40, 90000, and 9 in the big style): the form is then left unbound and its
    // update does nothing.
    bool reloadForm();
    void update(bool force);
    void updateInfoDisplay(bool force);
    void updateColors();
    void resize(QV::GP::Point size) override;
    void setWaveDisplayNeedlePos(unsigned percent);
    unsigned getWaveDisplayNeedlePos() const;
    void showTempoKnob(bool show);
    QV::KGL::WaveDisplayControl* getWaveDisplayControl() const;
    QV::KGL::WaveDisplayControl* getStripeControl() const;
    float getStripeTotalTime() const;

    bool onControlEvent(uint32_t controlID, uint32_t eventID, QV::KGL::ControlEventData* data) override;
    void onControlValueChanged(Control* control, int channel) override;
    void onSettingsDefaultValues(IAppBase* app, Settings& settings) override;
    void onSettingsChanged(IAppBase* app, const Settings& oldSettings, const Settings& newSettings) override;

    // Mouse interaction.
    void onWaveDisplayMouseButton(const QV::UIA::MouseButtonEventData& event);
    void onWaveDisplayMouseMove(const QV::UIA::MouseEventData& event);
    void resetWaveDisplayCursor(QV::GP::Point point);
    void onStripeDisplayMouseButton(const QV::UIA::MouseButtonEventData& event);
    void onStripeDisplayMouseMove(const QV::UIA::MouseEventData& event);
    void stripeDisplayMouseMove(const QV::GP::Point& point);
    void onWaveStripeDisplayMouseWheel(const QV::UIA::MouseWheelEventData& event);
    float calcStripeGhostPos(float pos);
    int convertTrackPosToStripePos(float pos) const;
    float convertStripeMousePosToTrackPos(const QV::GP::Point& point) const;
    int convertAbsToStripePos(double ms) const;

    // State the tests and the main window look at.
    bool isBound() const { return m_bBound; }
    unsigned getDeck() const { return m_iDeck; }
    eDisplayMode getDisplayMode() const { return m_eDisplayMode; }
    unsigned getWarningTime() const { return m_uWarningTime; }
    DeckControlBarForm& getControlBar() { return m_ControlBar; }
    DisplayPhaseTempoBarForm* getPhaseTempoBar() const { return m_pPhaseTempoBar; }
    // The pointer warp of resetWaveDisplayCursor; tests replace it.
    void setCursorMover(bool (*mover)(const QV::GP::Point&)) { m_pMoveCursor = mover; }
    double getGhostOffset() const { return m_dGhostOffset; }
    void setGhostOffset(double ms) { m_dGhostOffset = ms; }
    void setGhostCue(int cue) { m_iGhostCue = cue; }
    int getStripeGhostBeats() const { return m_iStripeGhostBeats; }
    int getStripeGhostCue() const { return m_iStripeGhostCue; }
    unsigned getFrameCount() const { return m_uFrameCount; }
    const char* getInfoText(int field) const { return m_acInfoText[size_t(field)].data(); }

    // The sub-forms keep the right margins the skin gave them at every width: a sub-form that
    // refused a size once would otherwise carry the difference into every later resize.
    void onLayoutControls(QV::GP::Point oldSize) override;

private:
    engine::deck::AudioDeckBase* deck() const;
    QV::KGL::LabelControl* label(uint32_t id) const;
    int deckMode() const { return m_controls.read(kWindowDeckModeSelect, 0); }
    int zoom() const { return m_controls.read(kWindowDeckZoom, m_iDeck); }
    void setZoom(int zoom);
    void endScratch();
    void unsubscribe();
    bool isAudible() const;
    void updateDeckLetter(bool force);
    double snapBPM() const;
    void snapJump(unsigned control);
    bool inWarning(float remaining) const;
    // This form's bit in the deck's cache change mask.
    uint32_t cacheConsumerBit() const;
    // Whether the deck's track now has another id or stripe state than the stripe drawn (its
    // analysis ended, say); false while a load is pending.
    bool stripeChanged() const;
    bool drawInfoField(int field, uint32_t labelID, int mode, bool force);
    std::string infoText(int mode, uint32_t& colour, bool& changedColour, QV::KGL::LabelControl* label);

    engine::DisqoraEngine* m_pApp = nullptr;
    IAppBase* m_pIApp = nullptr;
    DeckControls m_controls;
    eDisplayMode m_eDisplayMode = eDisplayModeBig;
    unsigned m_iDeck = 0;
    bool m_bDeckFocus = false;
    unsigned m_uWarningTime = 40;
    unsigned m_uFrameCount = 0;
    int m_iStripeViewMode = 0;
    unsigned m_uWaveWidth = kMaxColumns;
    unsigned m_uStripeWidth = kMaxColumns;
    double m_dLastPlayPos = -1.0;
    // The waveform's scroll position as last given.
    int m_iScrollPosition = 0;
    double m_dLastActiveCuePos = -1.0;
    float m_fLeadInSetup = -1.0f;
    float m_fLastLeadIn = -1.0f;
    float m_fNeedlePos = 0.493f;
    int m_iLastFocusDeck = -1;
    bool m_bLastAudible = false;
    TrackID m_StripeTrackID;
    bool m_bStripeHasData = false;
    bool m_bStripeDirty = false;
    int m_iWaveChannels = -1;
    int m_iWaveColors = -1;
    // "Wavedisplay.ShowMinuteMarkers": a line on the waveform at each whole minute of the track.
    bool m_bMinuteMarkers = true;
    std::string m_sLine1Shown, m_sLine1;
    std::string m_sLine2Shown, m_sLine2;
    std::array<std::array<char, 64>, 6> m_acInfoText{};
    std::array<int, 64> m_aiBeatMarkers{};
    std::array<signed char, 2 * kMaxColumns> m_acPreview0{};
    std::array<signed char, 2 * kMaxColumns> m_acPreview1{};
    std::array<signed char, 2 * kMaxColumns> m_acStripeEnvelope0{};
    std::array<signed char, 2 * kMaxColumns> m_acStripeEnvelope1{};
    bool m_bStripeSeeking = false;
    bool m_bScratching = false;
    bool m_bCueSearching = false;
    int m_iLastMouseX = 0;
    int m_iHoverX = -1;
    double m_dGhostTarget = -1.0;
    double m_dGhostOffset = 0.0;
    int m_iGhostCue = -1;
    float m_fStripeMousePos = -1.0f;
    float m_fLastStripeGhost = -1.0f;
    int m_iStripeGhostBeats = 0;
    int m_iStripeGhostCue = -1;
    bool m_bMouseInside = true;
    DeckControlBarForm m_ControlBar;
    // Right margins of the sub-forms 2, 8 and 11 in the skin's form, -1 where one is missing.
    std::array<int, 3> m_aiSubFormMargins{-1, -1, -1};
    bool m_bRightPressStopped = false;
    DisplayPhaseTempoBarForm* m_pPhaseTempoBar = nullptr;
    bool m_bForceRedraw = false;
    bool m_bLastLoaded = false;
    bool m_bBound = false;
    bool m_bSubscribed = false;
    bool (*m_pMoveCursor)(const QV::GP::Point&) = nullptr;
};

} // namespace Base::GUI::Deck
