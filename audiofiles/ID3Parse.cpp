#include "audiofiles/ID3Parse.h"

#include "audiofiles/ID3Frames.h"
#include "audiofiles/ID3Inflate.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include <initializer_list>
#include <string>

// TagLib reads tags through a file; this one is the tag bytes in memory.
class ID3Parse::Bytes : public TagLib::File
{
public:
    explicit Bytes(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

namespace
{

bool hasAny(const TagLib::ID3v2::Tag& tag, std::initializer_list<const char*> ids)
{
    for (const char* id : ids)
    {
        if (!tag.frameList(TagLib::ByteVector(id, 4)).isEmpty())
            return true;
    }
    return false;
}

void addMissing(TagLib::ID3v2::Tag& tag, std::initializer_list<const char*> present, const char* id,
                const TagLib::String& text)
{
    if (text.isEmpty() || hasAny(tag, present))
        return;
    auto* frame = new TagLib::ID3v2::TextIdentificationFrame(TagLib::ByteVector(id, 4), TagLib::String::Latin1);
    frame->setText(text);
    tag.addFrame(frame);
}

// The ID3v1 values the ID3v2 tag lacks. Its comment is not taken: the track's comment is the one of
// the ID3v2 tag, and a write makes the ID3v1 tag anew.
void addFromV1(TagLib::ID3v2::Tag& tag, const TagLib::ID3v1::Tag& v1)
{
    addMissing(tag, {"TIT2"}, "TIT2", v1.title().stripWhiteSpace());
    addMissing(tag, {"TPE1", "TPE2", "TPE3", "TCOM"}, "TPE1", v1.artist().stripWhiteSpace());
    addMissing(tag, {"TALB"}, "TALB", v1.album().stripWhiteSpace());
    if (v1.year() > 0)
        addMissing(tag, {"TDRC", "TYER"}, "TDRC", TagLib::String::number(int(v1.year())));
    if (v1.track() > 0)
        addMissing(tag, {"TRCK"}, "TRCK", TagLib::String::number(int(v1.track())));
    if (v1.genreNumber() < 255)
        addMissing(tag, {"TCON"}, "TCON", "(" + TagLib::String::number(int(v1.genreNumber())) + ")");
}

} // namespace

ID3Parse::ID3Parse() : m_tag(std::make_unique<TagLib::ID3v2::Tag>()) {}

ID3Parse::~ID3Parse()
{
    // The tag reads through the file, the file through the stream.
    m_tag.reset();
    m_file.reset();
    m_stream.reset();
}

bool ID3Parse::link(const std::string& path)
{
    if (!readID3Layout(path, m_layout))
        return false;
    const std::string head = ID3Inflate::prepare(m_layout.head, path.c_str());
    const std::string bytes = head + m_layout.tail;
    m_stream = std::make_unique<TagLib::ByteVectorStream>(TagLib::ByteVector(bytes.data(), unsigned(bytes.size())));
    m_file = std::make_unique<Bytes>(m_stream.get());
    if (!head.empty())
        m_tag = std::make_unique<TagLib::ID3v2::Tag>(m_file.get(), 0);
    if (!m_layout.tail.empty())
        addFromV1(*m_tag, TagLib::ID3v1::Tag(m_file.get(), long(head.size())));
    return true;
}
