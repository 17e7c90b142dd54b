#include "audiofiles/ID3Render.h"

#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Tag.h"
#include "foundation/String.h"

#include <id3/misc_support.h>
#include <id3/tag.h>
#include <id3/writers.h>

#include <cstdlib>
#include <sstream>

std::string renderID3v2(const ID3_Tag& tag)
{
    std::ostringstream frames;
    ID3_OStreamWriter writer(frames);
    for (int id = ID3FID_NOFRAME + 1; id < ID3FID_LASTFRAMEID; ++id)
    {
        for (ID3_Frame* frame : ID3Frames::all(tag, ID3_FrameID(id)))
        {
            // A frame parsed from a version 2.2 or 2.4 tag is written in the version of the header.
            frame->SetSpec(ID3V2_3_0);
            frame->Render(writer);
        }
    }
    const std::string body = frames.str();
    if (body.empty())
        return body;
    std::string header = "ID3";
    header += '\x03';
    header += '\0';
    header += '\0';
    const size_t size = body.size();
    for (int shift = 21; shift >= 0; shift -= 7)
        header += char((size >> shift) & 0x7F);
    return header + body;
}

namespace
{

// A fixed-width ID3v1 field: Latin-1, cut or filled with zeros.
std::string field(const std::string& text, size_t width)
{
    std::string bytes = text.substr(0, width);
    bytes.resize(width, '\0');
    return bytes;
}

std::string frameText(const ID3_Tag& tag, ID3_FrameID id)
{
    const ID3_Frame* frame = tag.Find(id);
    return frame ? ID3Frames::latin1(ID3Frames::text(*frame)) : std::string();
}

} // namespace

std::string renderID3v1(const ID3_Tag& tag)
{
    std::string artist;
    for (const ID3_FrameID id : {ID3FID_LEADARTIST, ID3FID_BAND, ID3FID_CONDUCTOR, ID3FID_COMPOSER})
    {
        if (artist.empty())
            artist = frameText(tag, id);
    }
    std::string comment;
    for (const ID3_Frame* frame : ID3Frames::all(tag, ID3FID_COMMENT))
    {
        if (ID3Frames::text(*frame, ID3FN_DESCRIPTION).getLength() == 0)
            comment = ID3Frames::latin1(ID3Frames::text(*frame));
    }
    const int track = std::atoi(frameText(tag, ID3FID_TRACKNUM).c_str());
    size_t genre = tag.Find(ID3FID_CONTENTTYPE) ? ID3_GetGenreNum(&tag) : 0xFF;
    if (genre >= 148)
        genre = ID3Tag::getGenreID(ID3Frames::fromLatin1(frameText(tag, ID3FID_CONTENTTYPE)));
    std::string bytes = "TAG";
    bytes += field(frameText(tag, ID3FID_TITLE), 30);
    bytes += field(artist, 30);
    bytes += field(frameText(tag, ID3FID_ALBUM), 30);
    bytes += field(frameText(tag, ID3FID_YEAR), 4);
    bytes += field(comment, 28);
    bytes += '\0';
    bytes += char(track > 0 && track < 256 ? track : 0);
    bytes += char(genre < 148 ? genre : 0xFF);
    return bytes;
}
