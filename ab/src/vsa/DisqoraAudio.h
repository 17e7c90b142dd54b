// The application's audio glue: owns the host interface, hands it a processing client, and
// re-blocks each device buffer into the engine's fixed blocks with a delay of one block less one
// frame, so every device frame is written whatever the device's buffer size.
#pragma once

#include "ab/src/IInstrument.h"
#include "ab/src/VSATypes.h"

class AudioApp;
class AudioWave;

namespace QV::AB
{
class InterfaceVSA;
}

class DisqoraAudio;

class DisqoraInstrument : public QV::AB::IInstrument
{
public:
    DisqoraInstrument(DisqoraAudio* audio, QV::AB::InterfaceBase* host)
        : IInstrument(host, 1), m_pAudio(audio)
    {
    }

    void processAudio() override;
    void onIOConfigChanged() override {}
    void onIOStateChanged() override {}
    void onSampleRateChanged(unsigned int rate) override;
    bool doesSupportSampleRate(unsigned int rate) override;
    bool getInputBusProperties(unsigned int bus, QV::AB::BusProperties& properties) const override;
    bool getOutputBusProperties(unsigned int bus, QV::AB::BusProperties& properties) const override;

    DisqoraAudio* m_pAudio;
};

// processAudio: the audio thread, inside the host's pass. onSampleRateChanged and
// setupBlockBuffers: the thread that sets the rate, with processing off. The rest: main thread.
class DisqoraAudio : public QV::VSA::VSACallback
{
public:
    static constexpr unsigned int c_uInputs = 8;
    static constexpr unsigned int c_uOutputs = 12;

    explicit DisqoraAudio(AudioApp* app);
    virtual ~DisqoraAudio();
    DisqoraAudio(const DisqoraAudio&) = delete;
    DisqoraAudio& operator=(const DisqoraAudio&) = delete;

    bool init(void* context);
    void deInit();
    // The audio mode the application started the device in.
    void setAudioMode(unsigned int mode) { m_uAudioMode = mode; }
    unsigned int getAudioMode() const { return m_uAudioMode; }
    static bool doesSupportSampleRate(unsigned int rate);
    QV::AB::InterfaceVSA* getVSAInterface() const { return m_pInterface; }
    void enableMute(bool mute);
    float getProcessorUsage() const;

    void processAudio();
    void onSampleRateChanged(unsigned int rate);
    void setupBlockBuffers(unsigned int blockSize);
    void connectInputs(AudioWave* waves, QV::AB::AudioBlockArray& blocks, unsigned int frames);
    void connectOutputs(AudioWave (*waves)[2], QV::AB::AudioBlockArray& blocks, unsigned int frames);

    void sampleRateChangedCallback(long) override {}
    void reset() override { m_bResetRequested = true; }

    unsigned int getBlockSize() const { return m_uBlockSize; }
    unsigned int getSampleRate() const { return m_uSampleRate; }

private:
    AudioApp* m_pApp;
    QV::AB::InterfaceVSA* m_pInterface = nullptr;
    DisqoraInstrument* m_pInstrument = nullptr;
    unsigned int m_uAudioMode = 0;
    unsigned int m_uBlockSize = 128;
    unsigned int m_uSampleRate = 44100;
    QV::AB::AudioBlockArray m_inputBlocks;
    QV::AB::AudioBlockArray m_outputBlocks;
    unsigned int m_uInputFill = 0;
    unsigned int m_uOutputRemain = 0;
    bool m_bResetRequested = false;
};
