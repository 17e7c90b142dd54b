// What the audio glue needs of the application object: its engine set-up, one engine block of
// rendering, and incoming MIDI. The application object implements it.
#pragma once

class AudioWave;

class AudioApp
{
public:
    virtual ~AudioApp() = default;
    // Main thread, processing stopped: prepares the engine for the rate and, when chooseBlockSize,
    // sets blockSize to the engine's block (128, 139, 256 or 279 frames at 44.1, 48, 88.2, 96 kHz).
    virtual bool initEngine(unsigned int sampleRate, unsigned int& blockSize, bool chooseBlockSize) = 0;
    // Audio thread: renders one engine block from the attached input waves into the six pairs.
    virtual void processAudio(AudioWave* inputs, AudioWave (*outputs)[2], unsigned int frames) = 0;
    // Audio thread: one short message of up to three bytes, a fourth byte 0.
    virtual void processMidiMsg(char* message) = 0;
};
