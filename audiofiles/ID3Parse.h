// The tags of an MP3 file as one ID3v2 tag for the ID3 tag class: TagLib parses the file's ID3v2 tag
// (any version, its compressed frames prepared first) and its ID3v1 tag; what only the ID3v1 tag holds
// is added as ID3v2 frames. Nothing but those two tags is read.
#pragma once

#include "audiofiles/ID3File.h"

#include <memory>
#include <string>

namespace TagLib
{
class ByteVectorStream;
namespace ID3v2
{
class Tag;
}
} // namespace TagLib

class ID3Parse
{
public:
    ID3Parse();
    ~ID3Parse();
    ID3Parse(const ID3Parse&) = delete;
    ID3Parse& operator=(const ID3Parse&) = delete;

    // False (logged) when the file cannot be read or its ID3v2 header is not sound; the tag is then
    // empty.
    bool link(const std::string& path);

    TagLib::ID3v2::Tag& tag() { return *m_tag; }
    const ID3FileLayout& layout() const { return m_layout; }

private:
    class Bytes;

    ID3FileLayout m_layout;
    std::unique_ptr<TagLib::ByteVectorStream> m_stream;
    std::unique_ptr<Bytes> m_file;
    std::unique_ptr<TagLib::ID3v2::Tag> m_tag;
};
