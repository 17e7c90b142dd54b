// BMP picture files: read in both byte orders, then use the picture (pixels, a copy, a write).
#include "fuzz/FuzzInput.h"

#include "gp/src/Endian.h"
#include "uia/src/draw/Picture.h"

#include <cstddef>
#include <cstdint>

// Reads the input as a BMP once per byte order, with a fresh stream and picture each time, so
// nothing from one pass reaches the next. A failed read moves on to the other order.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    for (const auto order : {QV::GP::Endian::eLittleEndian, QV::GP::Endian::eBigEndian})
    {
        fuzzinput::Stream input(data, size);
        input.stream().setByteOrder(order);
        QV::UIA::Picture picture;
        if (!picture.readBMP(input.stream(), QV::UIA::PictureProperties::eVertical))
            continue;
        const int width = picture.getWidth(), height = picture.getHeight();
        // The far corner is a valid coordinate only when both sizes are above zero.
        if (width > 0 && height > 0)
        {
            (void)picture.getPixel(width - 1, height - 1);
            QV::UIA::Picture copy;
            if (copy.setSize(width, height, true))
                copy.copyArea(0, 0, width, height, picture, 0, 0);
        }
        // This stands outside the size check, so a picture that read successfully with an empty
        // size is written too.
        QV::GP::MemoryStream out;
        out.init(QV::GP::IStorage::eAccessReadWrite, 1024u, 4096u);
        picture.writeTGA(out, QV::UIA::PictureProperties::eVertical);
    }
    return 0;
}
