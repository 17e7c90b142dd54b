// The deck forms headless: built from the skin the build made over a control manager holding the
// engine's, the application's and the window's controls, with a deck double whose position, tempo,
// cue points and preview the test sets.
#pragma once

#include "Base/GUI/Deck/DeckForm.h"
#include "controls/Control.h"
#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "engine/EngineControls.h"
#include "engine/deck/AudioDeck.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/PhaseTempoControl_KGL.h"
#include "kgl/src/Controls/SliderControl_KGL.h"
#include "kgl/src/Controls/SubFormControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TabSubFormControl_KGL.h"
#include "kgl/src/Controls/WaveDisplayControl_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/AppBaseDouble.h"
#include "tests/uia/WindowTestSupport.h"
#include "uia/src/WindowEventData.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace decktest
{

using Base::GUI::Deck::DeckForm;

// The deck the forms read: every value the forms ask for is a field.
class DeckDouble : public engine::deck::AudioDeck
{
public:
    bool loaded = true;
    bool running = false;
    float total = 240.0f, pos = 30.0f, leadIn = 0.0f;
    double playMs = 30000.0;
    float bpm = 120.0f, quality = 1.0f;
    float tempo = 1.0f, key = 1.0f, range = 0.08f;
    float previewScale = 100.0f; // pixels per second
    double previewSpan = 4360.0;
    double cacheStart = 0.0, cachedMs = 240000.0;
    int nearestCue = -1;
    double cuePos = -1.0;
    int bitRate = 320000;
    // A beat every 500 ms from 0 (120 BPM); 0 stands still (a degenerate grid).
    double beatStep = 500.0;

    bool isLoaded() const override { return loaded; }
    bool isRunning() const override { return running; }
    float getTimeTotal() override { return total; }
    float getTimePos() override { return pos; }
    float getTimeLeft() override { return total - pos; }
    float getLeadInTimeRemain() override { return leadIn; }
    double getPlayPosition(bool, unsigned, bool) override { return playMs; }
    float getBPM() override { return bpm; }
    float getBPMQuality() override { return quality; }
    bool isBPMQualityOK() override { return loaded && quality > 0.03f; }
    float getCurrentBPM() override { return bpm * tempo; }
    float getCurrentTempo() override { return tempo; }
    float getCurrentKey() override { return key; }
    float getPitchUpDown() override { return range; }
    int getBitRate() override { return bitRate; }
    int getNearestCuePoint(double, float) override { return nearestCue; }
    double getCuePointPos(int) override { return cuePos; }
    float getSamplePreviewScale() override { return previewScale; }
    int previews = 0;
    float getSamplePreview(int, double, signed char* out, unsigned count) override
    {
        ++previews;
        std::memset(out, 20, size_t(count) * 2);
        return float(previewSpan);
    }
    double getNextBeatEvent(double ms) override
    {
        return beatStep <= 0.0 ? ms : (std::floor(ms / beatStep) + 1.0) * beatStep;
    }
    double getNearestBeatEvent(double ms, float) override { return std::round(ms / 500.0) * 500.0; }
    float getCacheStatus(double& start) override
    {
        start = cacheStart;
        return float(cachedMs);
    }
    bool wantStripeUpdate() override { return false; }
    int getNumSamples() override { return int(total * 44100.0f); }
    double convertSampleToPlayPos(int sample) override { return sample / 44.1; }
};

class DeckApp : public AppBaseDouble
{
public:
    DeckApp()
    {
        for (const engine::EngineControlDef& c : engine::c_engineControls)
            controls.createControl(String(c.m_name), c.m_id, c.m_channels, c.m_kind, c.m_minimum, c.m_maximum,
                                   c.m_default);
        engine::createApplicationControls(controls);
        controls.createControl(String(L"Window Deck Mode Select"), 2580, 1, 6, 0, 2, 0);
        controls.createControl(String(L"Window Deck Zoom"), 4161, 4, 3, -1, 1, 0);
    }
    ControlManager* getControlManager() override { return &controls; }
    QV::KGL::ResourceManager* getResourceManager() override { return &resources; }
    Settings* getSettings() override { return &settings; }
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override { return deck == 0 ? &deckA : nullptr; }
    int getDeckLockedWarning(unsigned) override { return lockWarning; }

    ControlManager controls;
    QV::KGL::ResourceManager resources;
    Settings settings;
    DeckDouble deckA;
    int lockWarning = 0;
};

// Where the form last warped the pointer.
inline QV::GP::Point s_warp(-1, -1);
inline bool recordWarp(const QV::GP::Point& p)
{
    s_warp = p;
    return true;
}

class DeckFormTest : public windowtest::WindowFixture
{
protected:
    void SetUp() override
    {
        QV::GP::Region::init();
        Settings::initSettings();
        app.settings = Settings();
        WindowFixture::SetUp();
        QV::KGL::LabelControl::doRegister();
        QV::KGL::SwitchControl::doRegister();
        QV::KGL::SliderControl::doRegister();
        QV::KGL::PhaseTempoControl::doRegister();
        QV::KGL::SubFormControl::doRegister();
        QV::KGL::TabSubFormControl::doRegister();
        QV::KGL::Control::addControlClass(&QV::KGL::SwitchControlEx::getClassID,
                                          &QV::KGL::SwitchControlEx::createControl);
        QV::KGL::Control::addControlClass(&QV::KGL::WaveDisplayControl::getClassID,
                                          &QV::KGL::WaveDisplayControl::createControl);
        setenv("DISQORA_RESOURCES", DISQORA_RESOURCE_FOLDER, 1);
        ASSERT_TRUE(module.registerResourceContainer("DisqoraStudio"));
        ASSERT_TRUE(app.resources.init(1, 1));
        s_warp = QV::GP::Point(-1, -1);
    }
    void TearDown() override
    {
        forms.clear();
        app.resources.deInit();
        QV::UIA::s_theResourceMap.clear();
        unsetenv("DISQORA_RESOURCES");
        WindowFixture::TearDown();
        QV::GP::Region::deInit();
    }

    DeckForm& makeForm(Base::GUI::Deck::eDisplayMode mode = Base::GUI::Deck::eDisplayModeBig)
    {
        auto form = std::make_unique<DeckForm>();
        form->setResourceManager(&app.resources);
        EXPECT_TRUE(form->createAndInit(&app, mode == Base::GUI::Deck::eDisplayModeBig ? 34 : 32, mode, 0));
        EXPECT_TRUE(form->reloadForm());
        form->setCursorMover(&recordWarp);
        forms.push_back(std::move(form));
        return *forms.back();
    }

    Control& control(unsigned id) { return *app.controls.getControlByID(id); }
    int value(unsigned id, unsigned channel = 0) { return control(id).getValue(channel); }
    // Clears every consumer's bits, as if everyone had seen the current values.
    void settle()
    {
        for (unsigned id : {unsigned(engine::AppDeckJumpSnapFine), unsigned(engine::AppDeckJumpBeatsFine),
                            unsigned(engine::AppDeckJumpBeats), unsigned(engine::DeckCueSet),
                            unsigned(engine::AppSelectCuePoint), unsigned(engine::AppJumpToSelectedCuePoint)})
            control(id).testAndClearDirty(0, Control::eDirtyAll);
    }
    static QV::UIA::MouseButtonEventData button(int x, uint32_t which, uint32_t action, uint32_t modifiers = 0)
    {
        QV::UIA::MouseButtonEventData e;
        e.m_iX = x;
        e.m_iY = 10;
        e.m_uButton = which;
        e.m_uAction = action;
        e.m_uModifiers = modifiers;
        return e;
    }
    static QV::UIA::MouseEventData move(int x, uint32_t modifiers = 0)
    {
        QV::UIA::MouseEventData e;
        e.m_iX = x;
        e.m_iY = 10;
        e.m_uModifiers = modifiers;
        return e;
    }

    DeckApp app;
    std::vector<std::unique_ptr<DeckForm>> forms;
};

} // namespace decktest
