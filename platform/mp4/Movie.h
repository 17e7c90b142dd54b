// An MP4 movie's first sound track, decoded to interleaved signed 16-bit PCM at the track's own
// rate: one or two channels as the source has them (sources of more channels are mixed down to
// two). Positions are sample frames from the start of the track, and seeking is exact.
//
// One movie object is used by one thread at a time. Opening is not serialised here: the caller
// holds its own lock around movieOpen when it needs one.
#pragma once

#include <cstdint>
#include <string>

namespace plat::mp4
{

enum MovieError
{
    eNoError = 0,
    eCannotOpen,      // the file is missing or unreadable
    eNotAMovie,       // not an MP4 movie, or its index cannot be read
    eNoSoundTrack,    // no sound track, or none this system can decode
    eProtected,       // the sound samples are copy-protected
    eConverterFailed, // the decoder or the sample converter refused the data
    eOutOfMemory
};

// What the sound track's sample description says.
struct SoundDescription
{
    uint32_t dataFormat = 0; // the sample entry's four-character code, e.g. 'mp4a', 'alac'
    int channels = 0;        // of the source
    int sampleSize = 0;      // bits per source sample; 16 for compressed formats
    int sampleRate = 0;      // Hz
    int64_t duration = 0;    // sample frames of the track
    int bitRate = 0;         // bits per second the coded samples take on average; 0 when unknown
};

struct Movie;

// Quiets the libraries' own console output: failures reach the caller as codes and texts.
void startUp();

// On eNoError *movie is ready at frame 0; otherwise it is null and detail tells why.
int movieOpen(const std::string& posixPath, Movie** movie, SoundDescription& description,
              std::string& detail);
// Channels of the PCM that movieRead writes: 1 or 2.
int movieOutputChannels(const Movie* movie);
// The frame the next movieRead starts with.
int64_t moviePosition(const Movie* movie);
// Makes frame the next one movieRead delivers.
int movieSeek(Movie* movie, int64_t frame, std::string& detail);
// Writes up to frames sample frames into pcm (interleaved, movieOutputChannels wide); framesRead
// falls short only at the end of the track. An error leaves the position unknown until the next
// movieSeek.
int movieRead(Movie* movie, int16_t* pcm, int frames, int& framesRead, std::string& detail);
void movieClose(Movie** movie);

} // namespace plat::mp4
