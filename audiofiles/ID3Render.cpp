/*
 * Turns the frames of one ID3v2 tag into the bytes of both tags a file carries. TagLib renders the
 * ID3v2 tag, while the ID3v1 tag is put together by hand from the same frames. Its texts pass
 * through frameText, which gives Latin-1 or an empty string for a missing frame, and field then
 * brings them to their fixed width.
 */
#include "audiofiles/ID3Render.h"

#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Tag.h"
#include "foundation/String.h"

#include <taglib/commentsframe.h>
#include <taglib/id3v2tag.h>

#include <cstdlib>

std::string renderID3v2(const TagLib::ID3v2::Tag& tag)
{
    // The version many players still read; TagLib turns text that Latin-1 cannot hold into UTF-16.
    if (tag.frameList().isEmpty())
        return std::string();
    const TagLib::ByteVector bytes = tag.render(TagLib::ID3v2::v3);
    return std::string(bytes.data(), bytes.size());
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

std::string frameText(const TagLib::ID3v2::Tag& tag, const char* id)
{
    const TagLib::ID3v2::Frame* frame = ID3Frames::first(tag, id);
    return frame ? ID3Frames::latin1(ID3Frames::text(*frame)) : std::string();
}

} // namespace

std::string renderID3v1(const TagLib::ID3v2::Tag& tag)
{
    std::string artist;
    // The first of these frames with any text gives the artist; an empty one is passed over.
    for (const char* id : {"TPE1", "TPE2", "TPE3", "TCOM"})
    {
        if (artist.empty())
            artist = frameText(tag, id);
    }
    std::string comment;
    for (const TagLib::ID3v2::Frame* frame : ID3Frames::all(tag, "COMM"))
    {
        const auto* c = dynamic_cast<const TagLib::ID3v2::CommentsFrame*>(frame);
        if (c && c->description().isEmpty())
            comment = ID3Frames::latin1(ID3Frames::text(*frame));
    }
    // atoi stops at the slash, so "3/12" gives 3, and an empty text gives 0.
    const int track = std::atoi(frameText(tag, "TRCK").c_str());
    const TagLib::ID3v2::Frame* genreFrame = ID3Frames::first(tag, "TCON");
    int genre = genreFrame ? ID3Frames::genreNumber(*genreFrame) : -1;
    // A genre without a usable number is looked up by its name, which may still give -1.
    if (genre < 0 || genre >= 148)
        genre = ID3Tag::getGenreID(ID3Frames::fromLatin1(frameText(tag, "TCON")));
    std::string year = frameText(tag, "TDRC");
    if (year.empty())
        year = frameText(tag, "TYER");
    // The widths add up to 3 + 30 + 30 + 30 + 4 + 28 + 1 + 1 + 1 = 128 bytes. The zero after the
    // comment marks the next byte as a track number.
    std::string bytes = "TAG";
    bytes += field(frameText(tag, "TIT2"), 30);
    bytes += field(artist, 30);
    bytes += field(frameText(tag, "TALB"), 30);
    bytes += field(year, 4);
    bytes += field(comment, 28);
    bytes += '\0';
    bytes += char(track > 0 && track < 256 ? track : 0);
    bytes += char(genre >= 0 && genre < 148 ? genre : 0xFF);
    return bytes;
}
