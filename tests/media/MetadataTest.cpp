/*
 * Checks a set that keeps one record per key, found whatever the case of the key and holding the
 * type it was last written with. A getter of another type fails, and one set is written and read
 * from several threads at once.
 */
#include "media/Metadata.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

using QV::MEDIA::Metadata;

TEST(Metadata, OneRecordPerKeyWhateverTheCaseOrType)
{
    Metadata set;
    set.addMetadata("QV-TrackName", "Song");
    set.addMetadata("qv-trackname", uint32_t(7));
    std::string text = "untouched";
    EXPECT_FALSE(set.getMetadata("QV-TrackName", text));
    // A failed getter leaves the caller's variable as it was.
    EXPECT_EQ(text, "untouched");
    uint32_t u = 0;
    ASSERT_TRUE(set.getMetadata("QV-TRACKNAME", u));
    EXPECT_EQ(u, 7u);

    set.addMetadata("QV-TrackName", "Later");
    ASSERT_TRUE(set.getMetadata("QV-TrackName", text));
    EXPECT_EQ(text, "Later");
}

TEST(Metadata, TypedGettersAndRawBytes)
{
    Metadata set;
    set.addMetadata("f", 1.5f);
    set.addMetadata("i", int32_t(-3));
    set.addMetadata("b", "\x01\x00\x02", 3);
    float f = 0;
    int32_t i = 0;
    EXPECT_TRUE(set.getMetadata("f", f));
    EXPECT_EQ(f, 1.5f);
    EXPECT_TRUE(set.getMetadata("I", i));
    EXPECT_EQ(i, -3);
    EXPECT_FALSE(set.getMetadata("f", i));

    char bytes[2] = {};
    uint32_t length = sizeof bytes;
    // length goes in as the room in the buffer and comes back as the full stored size: 2 of the 3
    // bytes are copied and 3 is reported. A missing key gives 0 for both.
    EXPECT_EQ(set.getMetadata("b", bytes, length), 2u);
    EXPECT_EQ(length, 3u);
    EXPECT_EQ(bytes[0], 1);
    length = 8;
    EXPECT_EQ(set.getMetadata("missing", bytes, length), 0u);
    EXPECT_EQ(length, 0u);
}

TEST(Metadata, ClearSetsChangedEvenWhenEmpty)
{
    Metadata set;
    EXPECT_FALSE(set.isChanged());
    set.clearMetadata();
    EXPECT_TRUE(set.isChanged());
}

TEST(Metadata, ConcurrentWritersAndReaders)
{
    Metadata set;
    auto writer = [&set](int base)
    {
        for (int n = 0; n < 2000; ++n)
            set.addMetadata("QV-StreamName", std::to_string(base + n).c_str());
    };
    std::thread a(writer, 0), b(writer, 100000);
    std::string text;
    for (int n = 0; n < 2000; ++n)
        set.getMetadata("QV-StreamName", text);
    a.join();
    b.join();
    // Either writer may finish last, so the test asks only that some value is there.
    ASSERT_TRUE(set.getMetadata("QV-StreamName", text));
    EXPECT_FALSE(text.empty());
}
