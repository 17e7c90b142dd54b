// Block-compressed containers (mix and layout documents): check the versions, walk the blocks and
// read everything, then once more through plain reads.
#include "fuzz/FuzzInput.h"

#include "gp/src/CompressedStorage.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> buffer(4096);
    {
        fuzzinput::Stream input(data, size);
        QV::GP::CompressedStorage container;
        if (container.init(input.storage(), "DMIX", 1, false))
        {
            uint32_t version = 0;
            // The result is ignored, so the blocks are walked whatever the version check says.
            container.checkReadVersions(version);
            for (int block = 0; block < 64 && container.getReadBlockMagic() != 0; ++block)
            {
                const uint32_t blockSize = container.getReadBlockSize();
                // Even blocks are read before the skip and odd ones skipped untouched, so skipping
                // is tried from both states. The cap is the size of buffer.
                if (block % 2 == 0)
                    container.readFromCurrentBlock(buffer.data(), std::min<uint32_t>(blockSize, 4096));
                container.skipReadBlock();
                if (!container.isUsable())
                    break;
            }
            container.deInit();
        }
    }
    // A new stream and container, so that this pass begins at the start of the input and not where
    // the block walk stopped.
    fuzzinput::Stream input(data, size);
    QV::GP::CompressedStorage container;
    if (container.init(input.storage(), "DMIX", 1, false))
    {
        uint32_t version = 0;
        container.checkReadVersions(version);
        // Ends at the first short read, or after 256 reads at the latest.
        for (int i = 0; i < 256 && container.read(buffer.data(), 4096) == 4096; ++i)
        {
            // Goes back after the third read, so later reads cover data already passed.
            if (i == 2)
                container.seek(10, QV::GP::IStorage::eSeekFromStart);
        }
        container.deInit();
    }
    return 0;
}
