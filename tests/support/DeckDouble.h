// A deck for the deck forms' tests and benchmarks: every value the forms ask of the deck is a
// field, and an application double that holds the engine's, the application's and the window's
// controls, the settings and four such decks. Header only: the including program links
// engine_deck and engine_logic.
#pragma once

#include "controls/ControlManager.h"
#include "controls/Settings.h"
#include "engine/EngineControls.h"
#include "engine/deck/AudioDeck.h"
#include "engine/logic/ApplicationControls.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/AppBaseDouble.h"

#include <array>
#include <cmath>
#include <cstring>

namespace decktest
{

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
    // The pair of every preview column.
    signed char previewHigh = 20, previewLow = 20;
    float getSamplePreview(int, double, signed char* out, unsigned count) override
    {
        ++previews;
        for (unsigned k = 0; k < count; ++k)
        {
            out[2 * k] = previewHigh;
            out[2 * k + 1] = previewLow;
        }
        return float(previewSpan);
    }
    // The cache's change mask: set it as the read-ahead does when it took in more of the track.
    unsigned invalidMask = 0;
    unsigned getInvalidMask() override { return invalidMask; }
    void validate(unsigned bits) override { invalidMask &= ~bits; }
    // The next stripe load finds the track's stripe (its analysis has ended), and from then the
    // preview's columns are those of stripeHigh and stripeLow.
    bool stripeArrives = false;
    signed char stripeHigh = 0, stripeLow = 0;
    bool loadStripeData(const TrackID*) override
    {
        if (!stripeArrives)
            return false;
        stripeArrives = false;
        previewHigh = stripeHigh;
        previewLow = stripeLow;
        return true;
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
    engine::deck::AudioDeckBase* getDeck(unsigned deck) override { return deck < 4 ? &decks[deck] : nullptr; }
    int getDeckLockedWarning(unsigned) override { return lockWarning; }

    ControlManager controls;
    QV::KGL::ResourceManager resources;
    Settings settings;
    std::array<DeckDouble, 4> decks;
    DeckDouble& deckA = decks[0];
    int lockWarning = 0;
};

} // namespace decktest
