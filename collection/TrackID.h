// The audio identifier of a track: 256 bytes the file analysis computes from the decoded audio.
#pragma once

#include "foundation/String.h"

#include <array>

// Bytes 0-1: the play time in whole seconds, high byte first; bytes 2-255: coarse energy values,
// opaque here. All zero means the track has no identifier.
class TrackID
{
public:
    static constexpr int sc_nSize = 256;

    TrackID() { reset(); }

    // Positions outside 0-255 are ignored.
    void set(int position, char value)
    {
        if (static_cast<unsigned>(position) < static_cast<unsigned>(sc_nSize))
            m_bytes[position] = value;
    }
    char get(int position) const
    {
        return static_cast<unsigned>(position) < static_cast<unsigned>(sc_nSize) ? m_bytes[position] : 0;
    }
    const char* getBytes() const { return m_bytes.data(); }
    char* getBytes() { return m_bytes.data(); }

    void reset() { m_bytes.fill(0); }
    bool isNull() const;

    bool operator==(const TrackID& other) const { return m_bytes == other.m_bytes; }
    bool operator!=(const TrackID& other) const { return !(*this == other); }

    // -1 for no identifier, else the seconds in bytes 0 and 1.
    int getTrackPlayTime() const;
    // One character per byte that is neither 0 nor a double quote, so that the text can be
    // quoted in a search expression.
    String getString() const;

private:
    std::array<char, sc_nSize> m_bytes;
};
