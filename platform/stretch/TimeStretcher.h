// Key-lock time stretching for one deck: changes the duration of stereo audio by a stretch factor
// (output length / input length) without changing its pitch, in the shape of the calls the deck
// makes: input frames needed for an output count, processing in place, a stretch factor written
// back as accepted, and reset. Pure computation, so the one backend serves tests as well.
//
// Positions stay exact: after every reset the output is aligned to the input (its first output
// frame is the first input frame, stretched), and the input asked for is the output count divided
// by the factor plus, once after each reset, a fixed look-ahead. Whoever counts the input frames
// taken and the output frames played in input units therefore always knows the frame heard.
//
// Threads: create and destroy on a set-up thread; every other call on the audio thread, where it
// neither allocates nor waits (the engine meets both extreme factors up front), but for one small
// allocation inside the engine when the factor crosses about 0.375 at rates up to 48 kHz.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

namespace RubberBand
{
class RubberBandStretcher;
}

namespace plat::stretch
{

class TimeStretcher
{
public:
    static constexpr float c_minFactor = 0.2f;
    static constexpr float c_maxFactor = 9.0f;
    // Largest input one processData takes, in frames per channel.
    static constexpr int c_maxInput = 32768;
    // The process size the engine is told of (see create).
    static constexpr int c_engineProcessSize = 2048;

    // Null when the engine cannot be made (channels 1 or 2).
    static std::unique_ptr<TimeStretcher> create(unsigned channels, unsigned sampleRate);
    ~TimeStretcher();
    TimeStretcher(const TimeStretcher&) = delete;
    TimeStretcher& operator=(const TimeStretcher&) = delete;

    // Input frames the next processData needs to deliver outFrames; remembers outFrames.
    int getFramesNeeded(int outFrames);
    // Takes inFrames from the buffers and writes the output count of the last getFramesNeeded
    // over them (each buffer holds the larger of the two). Returns the frames the engine really
    // delivered; a shortfall is filled with silence and counted.
    int processData(float* const* inOut, int inFrames);
    // Sets the factor, limited to c_minFactor .. c_maxFactor, and writes back the factor used.
    void setStretchFactor(float& factor);
    // Forgets all history; the next getFramesNeeded asks for the look-ahead again.
    void reset();

    // Blocks delivered short since creation (read from any thread).
    unsigned getShortfalls() const { return m_shortfalls.load(std::memory_order_relaxed); }
    unsigned getChannels() const { return m_channels; }

private:
    TimeStretcher(std::unique_ptr<RubberBand::RubberBandStretcher> engine, unsigned channels);
    static void warmUp(RubberBand::RubberBandStretcher& engine);
    void prime();
    void feed(int wanted);
    int lookAhead() const;

    std::unique_ptr<RubberBand::RubberBandStretcher> m_engine;
    unsigned m_channels;
    float m_factor = 1.0f;
    double m_inputDebt = 0.0; // fraction of an input frame owed to the output count so far
    bool m_primed = false;    // the look-ahead has been asked for since the last reset
    int m_discard = 0;        // output frames of the start pad still to drop
    int m_outFrames = 0;
    // Input taken but not yet given to the engine, per channel (room for two largest inputs,
    // made at creation), from m_queueStart on. The engine turns all it is given into output at
    // once, so the look-ahead handed over after a reset would be stretched within that one block;
    // queued here, it goes in only as the output needs it and the work spreads over the following
    // blocks. For a steady factor the output is the same, since the engine's output does not
    // depend on how its input is cut up.
    std::unique_ptr<float[]> m_queue[2];
    int m_queueStart = 0; // the first queued frame
    int m_queued = 0;
    std::atomic<unsigned> m_shortfalls{0};
};

} // namespace plat::stretch
