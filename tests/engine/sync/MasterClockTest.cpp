// The master clock and deck sync against decks whose tempo, speed and beat phase the test sets.
#include "engine/sync/MasterClock.h"

#include "controls/ControlManager.h"
#include "engine/EngineControls.h"
#include "engine/deck/AudioDeck.h"
#include "foundation/RealTimeScope.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{

using engine::sync::MasterClock;
using Reading = engine::sync::MasterClock::SyncReading;

// A deck whose tempo state the test dictates; positions it is moved to are recorded.
class SyncDeck : public engine::deck::AudioDeck
{
public:
    bool isBPMQualityOK() override { return m_qualityOK; }
    float getCurrentPitch() override { return m_speed; }
    // The tempo as heard: the track's own BPM times the speed. getBPM leaves the speed out.
    float getCurrentBPM() override { return m_bpm * m_speed; }
    float getBPM() override { return m_bpm; }
    bool isSyncable() override { return m_syncable; }
    bool isLoaded() const override { return true; }
    bool isRunning() const override { return m_running; }
    // An unreadable beat gives 0 along with false, so the phase alone cannot be told from a deck
    // exactly on the beat.
    bool readBeatPhase(float& phase) override
    {
        phase = m_phaseReadable ? m_phase : 0.0f;
        return m_phaseReadable;
    }
    float getCurrentTempo() override { return m_speed; }
    // Turns the wanted tempo into a speed: 126 BPM on a 120 BPM track gives 1.05. m_bpm must not
    // be 0.
    bool setTempoBPM(float bpm) override
    {
        m_speed = bpm / m_bpm;
        return true;
    }
    double getPlayPosition(bool, unsigned, bool) override { return m_position; }
    void setPlayPosition(double ms) override { m_position = ms; }

    bool m_qualityOK = true;
    float m_speed = 1.0f;
    float m_bpm = 120.0f;
    bool m_syncable = true;
    bool m_running = true;
    // Fixed by the test and not derived from m_position. Moving the deck does not remove a phase
    // difference, so a deck in continuous sync is corrected again in the next block.
    float m_phase = 0.0f;
    bool m_phaseReadable = true;
    // In milliseconds, far enough from 0 for corrections in both directions.
    double m_position = 10000.0;
};

class MasterClockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        for (const auto& c : engine::c_engineControls)
            m_controls.createControl(String(c.m_name), c.m_id, c.m_channels, c.m_kind, c.m_minimum, c.m_maximum,
                                     c.m_default);
        // Decks are bound in index order, so channel d of a deck control belongs to m_deck[d].
        m_clock.bind(m_controls, {&m_deck[0], &m_deck[1], &m_deck[2], &m_deck[3]});
    }
    Control* ctl(unsigned id) { return m_controls.getControlByID(id); }
    // One engine block: the clock moves first, then the decks are synced, then the clock follows a
    // tempo. Passing 0 ms runs the same steps without advancing a free clock, which lets a test
    // check phases exactly.
    void block(float ms = 128.0f * 1000.0f / 44100.0f)
    {
        QV::RealTimeScope guard;
        m_clock.update(ms);
        m_clock.syncDecks();
        m_clock.followTempo();
    }

    ControlManager m_controls;
    SyncDeck m_deck[4];
    MasterClock m_clock;
};

TEST_F(MasterClockTest, TempoIsKeptAsAControlValueWithinFortyToTwoHundredFiftyBpm)
{
    struct Case
    {
        float bpm;
        int value;
    };
    // The range of 210 BPM is spread over 0 to 67108864, and tempos outside it are clamped. For
    // 120 BPM: (120 - 40) / 210 * 67108864 = 25565281.5, rounded up to 25565282.
    for (const Case& c : {Case{300.0f, 67108864}, Case{250.0f, 67108864}, Case{20.0f, 0}, Case{40.0f, 0},
                          Case{120.0f, 25565282}})
    {
        m_clock.setInternalClockTempo(c.bpm);
        EXPECT_EQ(ctl(engine::MasterTempo)->getValue(0), c.value) << c.bpm;
    }
    // One step of the control is about 0.000003 BPM, so the tempo survives the trip through an
    // integer well within the tolerance.
    EXPECT_NEAR(m_clock.getInternalClockTempo(), 120.0f, 1e-4f);
    EXPECT_EQ(ctl(engine::MasterTempo)->getDefault(), 25565282);
}

TEST_F(MasterClockTest, FreeClockAdvancesByTheTempoAndWrapsAtHalfABeat)
{
    ctl(engine::MasterTempoSelect)->setValue(0, -1);
    const float ms = 128.0f * 1000.0f / 44100.0f;
    block(ms);
    // 2.902 ms of a 500 ms beat is 0.0058.
    EXPECT_NEAR(m_clock.getPhase(), 0.0058f, 1e-4f);
    m_clock.setPhase(0.498f);
    block(ms);
    // 0.498 + 0.0058 = 0.5038 passes half a beat, so a whole beat is taken off: -0.4962.
    EXPECT_NEAR(m_clock.getPhase(), 0.498f + 0.0058f - 1.0f, 1e-4f);
    // The clock is its own master: no difference to show.
    EXPECT_EQ(ctl(engine::MasterTempoPhaseMonitor)->getValue(0), 0);
}

TEST_F(MasterClockTest, AutomaticMasterIsThePartnerDeckAndNeverTheClock)
{
    for (int d = 0; d < 4; ++d)
        m_deck[d].m_bpm = 100.0f + 10.0f * d;
    float bpm = 0.0f, diff = 0.0f;
    for (int d = 0; d < 4; ++d)
    {
        ASSERT_TRUE(m_clock.getSync(d, bpm, diff, false, false));
        // The partner is found by flipping the lowest bit: 0 and 1 belong together, and so do 2
        // and 3. The different tempos show which deck answered.
        EXPECT_FLOAT_EQ(bpm, 100.0f + 10.0f * (d ^ 1)) << d;
        EXPECT_FALSE(m_clock.getSync(d, bpm, diff, true, false)) << "no automatic master when asked";
    }
    EXPECT_FALSE(m_clock.getSync(-1, bpm, diff, false, false));
    ctl(engine::MasterTempoSelect)->setValue(0, 2);
    EXPECT_FALSE(m_clock.getSync(2, bpm, diff, false, false)) << "a deck is not its own master";
}

TEST_F(MasterClockTest, MasterDeckStateDecidesWhatSyncGives)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    m_deck[0].m_phase = 0.1f;
    m_deck[1].m_phase = 0.2f;
    float bpm = 0.0f, diff = 0.0f;

    // A tenth of normal speed already counts as paused. The deck gives no sync, and the phase
    // monitor shows 0 although the phases differ by 0.1.
    m_deck[1].m_speed = 0.1f; // paused
    EXPECT_FALSE(m_clock.getSync(0, bpm, diff, false, false));
    block();
    EXPECT_EQ(ctl(engine::DeckPhaseMonitor)->getValue(0), 0);

    m_deck[1].m_speed = 1.0f;
    m_deck[1].m_syncable = false; // tempo known, no phase
    ASSERT_TRUE(m_clock.getSync(0, bpm, diff, false, false));
    EXPECT_FLOAT_EQ(bpm, 120.0f);
    // The phases still differ by 0.1, so the 0 comes from the master not being syncable.
    EXPECT_EQ(diff, 0.0f);

    m_deck[1].m_syncable = true;
    // Without a reliable BPM there is not even a tempo to give, so the call fails instead of
    // returning tempo alone.
    m_deck[1].m_qualityOK = false;
    EXPECT_FALSE(m_clock.getSync(0, bpm, diff, false, false));
}

// A sync start tells a master that is about to give its beat from none: the first waits.
TEST_F(MasterClockTest, AMasterThatPlaysButCannotGiveItsBeatYetIsComing)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    struct Case
    {
        bool running;
        float speed;
        bool qualityOK;
        Reading expected;
    };
    // Running separates Coming from None: a running deck at speed 0 or with an unknown tempo may
    // become ready, a stopped one is not waited for. For these cases getSync is true for Ready
    // alone.
    for (const Case& c : {Case{true, 0.0f, true, Reading::Coming}, Case{true, 1.0f, false, Reading::Coming},
                          Case{false, 0.0f, true, Reading::None}, Case{false, 1.0f, false, Reading::None},
                          Case{true, 1.0f, true, Reading::Ready}})
    {
        m_deck[1].m_running = c.running;
        m_deck[1].m_speed = c.speed;
        m_deck[1].m_qualityOK = c.qualityOK;
        float bpm = 0.0f, diff = 0.0f;
        EXPECT_EQ(m_clock.readSync(0, bpm, diff, false, true), c.expected)
            << "running " << c.running << ", speed " << c.speed << ", tempo known " << c.qualityOK;
        EXPECT_EQ(m_clock.getSync(0, bpm, diff, false, true), c.expected == Reading::Ready);
    }
}

// A beat read as 0 while the deck's analysis is busy would put the deck "on the beat" anywhere in
// it: such a block gives the tempo only, and corrects no phase.
TEST_F(MasterClockTest, ABeatThatCannotBeReadGivesTheTempoOnlyAndMovesNoDeck)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    m_deck[1].m_bpm = 126.0f;
    m_deck[0].m_phase = 0.25f; // a quarter beat late: 125 ms at 120 BPM
    // Either side is enough to lose the phase, so the master's beat is made unreadable first and
    // then the deck's own.
    for (SyncDeck* unreadable : {&m_deck[1], &m_deck[0]})
    {
        unreadable->m_phaseReadable = false;
        // The difference starts at 1 so that the 0 expected below must have been written by the
        // call.
        float bpm = 0.0f, diff = 1.0f;
        EXPECT_EQ(m_clock.readSync(0, bpm, diff, false, true), Reading::TempoOnly);
        EXPECT_FLOAT_EQ(bpm, 126.0f);
        EXPECT_EQ(diff, 0.0f);
        unreadable->m_phaseReadable = true;
    }

    m_deck[1].m_phaseReadable = false;
    ctl(engine::DeckSyncTrigger)->setValue(0, 1);
    block();
    EXPECT_EQ(m_deck[0].m_position, 10000.0) << "moved on a beat it could not read";
    EXPECT_EQ(ctl(engine::DeckSyncTrigger)->getValue(0), 1) << "the trigger waits for a readable beat";
    m_deck[1].m_phaseReadable = true;
    block();
    // A quarter of the 500 ms beat is 125 ms. The trigger was left set by the block before and is
    // used up here.
    EXPECT_NEAR(m_deck[0].m_position, 10000.0 - 125.0, 1e-3);
    EXPECT_EQ(ctl(engine::DeckSyncTrigger)->getValue(0), 0);
}

TEST_F(MasterClockTest, PhaseDifferencesWrapIntoHalfABeat)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    struct Case
    {
        float deck, master, expected;
    };
    // The difference is deck minus master. 0.4 + 0.35 = 0.75 wraps to -0.25, and -0.3 - 0.3 = -0.6
    // wraps to 0.4; 0.1 is within half a beat and stays.
    for (const Case& c : {Case{0.4f, -0.35f, -0.25f}, Case{-0.3f, 0.3f, 0.4f}, Case{0.1f, 0.0f, 0.1f}})
    {
        m_deck[0].m_phase = c.deck;
        m_deck[1].m_phase = c.master;
        float bpm = 0.0f, diff = 0.0f;
        ASSERT_TRUE(m_clock.getSync(0, bpm, diff, false, false));
        EXPECT_NEAR(diff, c.expected, 1e-6f) << c.deck << " against " << c.master;
    }
    // Not syncable itself: only force gives the deck's phase.
    m_deck[0].m_syncable = false;
    float bpm = 0.0f, diff = 0.0f;
    m_clock.getSync(0, bpm, diff, false, false);
    EXPECT_EQ(diff, 0.0f);
    // The phases left by the last case are 0.1 and 0, so the forced reading has a difference to
    // report.
    m_clock.getSync(0, bpm, diff, false, true);
    EXPECT_NE(diff, 0.0f);
}

TEST_F(MasterClockTest, TempoSyncMatchesTempoAndCorrectsThePhaseAgainstThePlayDirection)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    m_deck[1].m_bpm = 126.0f;
    m_deck[0].m_phase = 0.25f; // a quarter beat late: 125 ms at 120 BPM
    ctl(engine::DeckTempoSync)->setValue(0, 1);
    block();
    EXPECT_NEAR(m_deck[0].m_speed, 126.0f / 120.0f, 1e-5f);
    // The fader follows: speed 1.05 in a range of 0.35.
    EXPECT_EQ(ctl(engine::DeckTempo)->getValue(0), static_cast<int>((1.05 + 0.35 - 1.0) / 0.7 * 65536.0 + 0.5));
    // Positions are track time, so the beat length comes from the track's own 120 BPM, not from
    // the 126 BPM it now plays at: 0.25 * 500 = 125 ms, not 119.
    EXPECT_NEAR(m_deck[0].m_position, 10000.0 - 125.0, 1e-3);
    EXPECT_EQ(ctl(engine::DeckPhaseMonitor)->getValue(0), 2048);

    ctl(engine::DeckReverse)->setValue(0, 1);
    // Put back so that the next correction can be measured alone. The deck's phase is still 0.25,
    // so the block corrects again.
    m_deck[0].m_position = 10000.0;
    block();
    // In reverse a late deck has to go to a higher position, so the same 125 ms is added.
    EXPECT_NEAR(m_deck[0].m_position, 10000.0 + 125.0, 1e-3);
}

TEST_F(MasterClockTest, SyncTriggerMatchesOnceAndResetsItself)
{
    ctl(engine::MasterTempoSelect)->setValue(0, 1);
    m_deck[1].m_bpm = 130.0f;
    m_deck[0].m_phase = -0.1f;
    ctl(engine::DeckSyncTrigger)->setValue(0, 1);
    block();
    EXPECT_NEAR(m_deck[0].m_speed, 130.0f / 120.0f, 1e-5f);
    // A tenth of a beat early is 50 ms at 120 BPM, so the deck moves forward to 10050.
    EXPECT_NEAR(m_deck[0].m_position, 10000.0 + 0.1 * 60000.0 / 120.0, 1e-3);
    EXPECT_EQ(ctl(engine::DeckSyncTrigger)->getValue(0), 0);

    // Once only: neither tempo nor phase follows afterwards.
    m_deck[1].m_bpm = 140.0f;
    // The phase is still -0.1 and the master now runs at 140 BPM, so a sync that stayed on would
    // change both values checked below.
    m_deck[0].m_position = 10000.0;
    block();
    EXPECT_NEAR(m_deck[0].m_speed, 130.0f / 120.0f, 1e-5f);
    EXPECT_EQ(m_deck[0].m_position, 10000.0);
}

TEST_F(MasterClockTest, TempoSlaveFollowsTempoOnlyAndNeverTheAutomaticPartner)
{
    ctl(engine::DeckTempoSyncSlave)->setValue(2, 1);
    m_deck[3].m_bpm = 132.0f;
    m_deck[2].m_phase = 0.3f;
    block();
    // Deck 3 is the automatic partner and has a usable tempo of 132 BPM, yet slave sync needs a
    // master chosen explicitly.
    EXPECT_EQ(m_deck[2].m_speed, 1.0f) << "automatic partner: no slave sync";

    ctl(engine::MasterTempoSelect)->setValue(0, 3);
    block();
    // 132 / 120 = 1.1. The phases differ by 0.3, which slave sync leaves alone.
    EXPECT_NEAR(m_deck[2].m_speed, 1.1f, 1e-5f);
    EXPECT_EQ(m_deck[2].m_position, 10000.0) << "no phase correction";
}

TEST_F(MasterClockTest, BendNudgesThePhaseOnceAndSyncJumpsToTheMasterDeck)
{
    ctl(engine::MasterTempoSelect)->setValue(0, -1);
    block(0.0f);
    ctl(engine::MasterTempoBend)->setValue(0, 64);
    block(0.0f);
    // A bend of 64 moves the phase by a quarter beat. The control goes back to 0 once used, so the
    // next block does not add it again.
    EXPECT_NEAR(m_clock.getPhase(), 0.25f, 1e-6f);
    EXPECT_EQ(ctl(engine::MasterTempoBend)->getValue(0), 0);
    block(0.0f);
    EXPECT_NEAR(m_clock.getPhase(), 0.25f, 1e-6f);

    ctl(engine::MasterTempoSelect)->setValue(0, 0);
    m_deck[0].m_bpm = 128.0f;
    m_deck[0].m_phase = 0.1f;
    ctl(engine::MasterTempoSync)->setValue(0, 1);
    block(0.0f);
    EXPECT_NEAR(m_clock.getInternalClockTempo(), 128.0f, 1e-3f);
    // With 0 ms elapsed the phase is exactly the deck's, with no advance mixed in.
    EXPECT_NEAR(m_clock.getPhase(), 0.1f, 1e-6f);
    EXPECT_EQ(ctl(engine::MasterTempoSync)->getValue(0), 0);

    // Slave: the clock takes the deck's tempo and phase every block.
    ctl(engine::MasterTempoSlave)->setValue(0, 1);
    m_deck[0].m_bpm = 100.0f;
    m_deck[0].m_phase = -0.2f;
    block();
    EXPECT_NEAR(m_clock.getInternalClockTempo(), 100.0f, 1e-3f);
    // This block has its normal length, which at 100 BPM would add about 0.005 beats. The phase
    // still equals the deck's, so it is taken over rather than advanced.
    EXPECT_NEAR(m_clock.getPhase(), -0.2f, 1e-6f);
}

} // namespace
