// The storage splitter over memory storages: what the main storage moved reaches the listeners of
// that direction once each, and nothing more.
#include "gp/src/MemoryStorage.h"
#include "recording/StorageHub.h"

#include <gtest/gtest.h>

#include <string>

namespace
{

using QV::GP::IStorage;
using QV::GP::MemoryStorage;
using recording::StorageHub;

// Takes the bytes from the start of the buffer up to the current position, so the result is what
// was written only while the storage has not been sought back.
std::string written(const MemoryStorage& storage)
{
    return std::string(reinterpret_cast<const char*>(storage.getBuffer()), static_cast<size_t>(storage.getPos()));
}

TEST(StorageHub, ListenersGetTheBytesTheMainStorageMoved)
{
    // Six bytes against a read of four leave two for the write of three, which forces the short
    // write.
    char bytes[6] = {'a', 'b', 'c', 'd', 'e', 'f'};
    MemoryStorage main;
    main.init(IStorage::eAccessReadWrite, bytes, sizeof bytes);
    MemoryStorage reads, writes, both;
    for (MemoryStorage* tap : {&reads, &writes, &both})
        tap->init(IStorage::eAccessWrite, 0u, 64u);

    StorageHub hub;
    ASSERT_TRUE(hub.init(&main));
    EXPECT_EQ(hub.getAccessMode(), IStorage::eAccessReadWrite);
    hub.addListener(&reads, StorageHub::eListenRead);
    hub.addListener(&writes, StorageHub::eListenWrite);
    hub.addListener(&both, StorageHub::eListenRead | StorageHub::eListenWrite);
    hub.addListener(&both, StorageHub::eListenRead); // once per set

    char out[4] = {};
    EXPECT_EQ(hub.read(out, 4), 4u);
    EXPECT_EQ(hub.getPos(), 4);
    // Only the two bytes left are moved, and only they reach the listeners.
    EXPECT_EQ(hub.write("XYZ", 3), 2u);
    EXPECT_EQ(written(reads), "abcd");
    EXPECT_EQ(written(writes), "XY");
    // Were the repeated registration counted twice, this would read "abcdabcdXY".
    EXPECT_EQ(written(both), "abcdXY");

    // Takes the storage out of the read set only; the later "Q" still reaches it through the write
    // set.
    hub.removeListener(&both, StorageHub::eListenRead);
    // The seek moves the main storage alone. The listeners keep their own positions, so the
    // repeated "ab" is appended to "abcd" instead of overwriting it.
    hub.seek(0, IStorage::eSeekFromStart);
    EXPECT_EQ(hub.getPos(), 0);
    EXPECT_EQ(hub.read(out, 2), 2u);
    EXPECT_EQ(written(reads), "abcdab");
    EXPECT_EQ(written(both), "abcdXY");
    EXPECT_EQ(hub.write("Q", 1), 1u);
    EXPECT_EQ(written(both), "abcdXYQ");
    // The read of two left the position at 2, so "Q" replaced the "c".
    EXPECT_EQ(std::string(bytes, 6), "abQdXY");
}

TEST(StorageHub, WithoutAMainStorageNothingMoves)
{
    StorageHub hub;
    EXPECT_FALSE(hub.init(nullptr));
    MemoryStorage tap;
    tap.init(IStorage::eAccessWrite, 0u, 64u);
    hub.addListener(&tap, StorageHub::eListenRead | StorageHub::eListenWrite);
    char out[2];
    EXPECT_EQ(hub.read(out, 2), 0u);
    EXPECT_EQ(hub.write("ab", 2), 0u);
    EXPECT_EQ(hub.getPos(), 0);
    // With no storage to forward to, a seek must do nothing; the listener's position shows that it
    // was not moved in its place.
    hub.seek(1, IStorage::eSeekFromStart);
    EXPECT_EQ(tap.getPos(), 0);
}

} // namespace
