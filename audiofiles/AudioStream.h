// The deck's decoded-audio input: float frames of getFrameSize() sample frames, split into left and
// right. One object per deck, used by one thread at a time under the deck's locks (open on the load
// thread, seekToFrame and fetchData on the refresh thread).
#pragma once

class AudioStream
{
public:
    // Does not close: every owner calls close before deleting a stream.
    virtual ~AudioStream() = default;

    // Null: the stream has no title.
    virtual const char* getTitel() { return nullptr; }
    virtual int getSampleRate() = 0;
    virtual int getBitRate() { return -1; }
    virtual int getNumSamples() { return getFrameSize() * getMaxFrames(); }
    virtual bool isReady() { return true; }
    // Fraction of a progressive source that has arrived; -1 for a source that is all there.
    virtual float getAvialableData() const { return -1.0f; }
    virtual bool isDRMProtected() { return false; }
    // Takes the colon path of a file; closes whatever was open first.
    virtual bool open(const char* path) = 0;
    virtual void close() {}
    virtual int getFrameSize() = 0;
    virtual int getMaxFrames() = 0;
    virtual int seekToFrame(int frame) = 0;
    virtual int getCurrentFrame() = 0;
    virtual float getMSPerFrame() = 0;
    // Writes the current frame into the first getFrameSize() elements of both buffers and moves on;
    // returns the sample frames that hold audio (0 when nothing could be delivered).
    virtual int fetchData(float* left, float* right) = 0;
};
