// Connects the tag classes to the collection: installs one tag handler factory per supported
// format (ID3 for MP3, MP4 atoms for AAC, RIFF for WAV, Vorbis comments for FLAC), through which a
// track's readFileTag and writeFileTag reach the tag inside its file, and the ID3v1 genre names.
// Main thread, at start-up and shutdown.
#pragma once

class TrackTagHandlers
{
public:
    static void install();
    static void deInstall();
};
