// Tagged chunk streams: walk every chunk as a container to a depth, read the data of the leaves,
// and read a tagged picture from the same bytes.
#include "fuzz/FuzzInput.h"

#include "gp/src/TaggedReadStream.h"
#include "gp/src/TaggedStream.h"
#include "uia/src/draw/Picture.h"

#include <cstddef>
#include <cstdint>

namespace
{

void walk(QV::GP::TaggedReadStream& stream, int depth)
{
    for (int i = 0; i < 32; ++i)
    {
        const uint32_t tag = stream.descend(QV::GP::TaggedStream::kWildcardTag);
        if (tag == 0)
            return;
        uint8_t buffer[64];
        if (QV::GP::TaggedStream::tagIsData(tag))
        {
            stream.beginUnnecessary();
            stream.read(buffer, sizeof buffer);
        }
        else if (depth < 6)
            walk(stream, depth + 1);
        if (!stream.ascend())
            return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    {
        fuzzinput::Stream input(data, size);
        QV::GP::TaggedReadStream stream;
        if (stream.attachStorage(input.storage()))
        {
            walk(stream, 0);
            stream.detachStorage();
        }
    }
    fuzzinput::Stream input(data, size);
    QV::GP::TaggedReadStream stream;
    if (stream.attachStorage(input.storage()))
    {
        QV::UIA::Picture picture;
        if (picture.readTS(stream) && picture.getWidth() > 0 && picture.getHeight() > 0)
            (void)picture.getPixel(picture.getWidth() - 1, picture.getHeight() - 1);
        stream.detachStorage();
    }
    return 0;
}
