// What the engine sees of a recorder: once per audio callback it hands over the record output.
#pragma once

class AudioWave;

namespace recording
{

class RecordFeed
{
public:
    virtual ~RecordFeed() = default;
    // Audio thread: never blocks, allocates or logs. Both waves hold the same number of frames.
    // False while nothing records.
    virtual bool record(const AudioWave& left, const AudioWave& right) = 0;
};

} // namespace recording
