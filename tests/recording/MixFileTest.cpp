// Mix files written and read back for real: the byte layout checked by a walker of its own, the
// XML slice by xmllint, replays restoring every recorded value tick by tick, and files that are
// old, newer, cut or damaged.
#include "collection/ContentEntry.h"
#include "gp/src/CompressedStorage.h"
#include "recording/MixTicks.h"
#include "tests/recording/MixFixture.h"
#include "tests/support/TestSupport.h"
#include "tests/support/XMLEnvironment.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{

using recording::AudioControlAutomate;

class MixFileEnvironment : public XMLEnvironment
{
public:
    void SetUp() override
    {
        XMLEnvironment::SetUp();
        ContentEntry::initSinkCS();
    }
    void TearDown() override
    {
        ContentEntry::deInitSinkCS();
        XMLEnvironment::TearDown();
    }
};

[[maybe_unused]] ::testing::Environment* const s_mixFileEnvironment =
    ::testing::AddGlobalTestEnvironment(new MixFileEnvironment);

uint32_t mixFileU32(const std::string& bytes, size_t at)
{
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= static_cast<uint32_t>(static_cast<uint8_t>(bytes.at(at + i))) << (8 * i);
    return v;
}

// The parts of a version-7 mix file, found by walking it independently of the reader.
struct MixFileParts
{
    uint32_t ticks = 0;
    std::string xml;
    std::string data; // the control data gathered from the container's blocks
    size_t blocks = 0;
    bool endMark = false;
    bool exactEnd = false;
};

MixFileParts mixFileWalk(const std::string& bytes)
{
    MixFileParts parts;
    size_t at = 13;
    parts.ticks = mixFileU32(bytes, at);
    const uint32_t xmlLength = mixFileU32(bytes, at + 4);
    parts.xml = bytes.substr(at + 8, xmlLength);
    at += 8 + xmlLength;
    const uint32_t size = mixFileU32(bytes, at);
    at += 4;
    if (size == 0)
    {
        parts.exactEnd = at == bytes.size();
        return parts;
    }
    EXPECT_EQ(mixFileU32(bytes, at), QV::GP::CompressedStorage::kMainMagic);
    EXPECT_EQ(bytes.substr(at + 24, 4), std::string("DMIX"));
    EXPECT_EQ(mixFileU32(bytes, at + 56), 1u) << "document version";
    at += 60;
    while (parts.data.size() < size && at + 24 <= bytes.size())
    {
        EXPECT_EQ(mixFileU32(bytes, at), QV::GP::CompressedStorage::kBlockMagic);
        EXPECT_EQ(mixFileU32(bytes, at + 12), static_cast<uint32_t>(QV::GP::CompressedStorage::eMethodNone));
        const uint32_t stored = mixFileU32(bytes, at + 16);
        const uint32_t raw = mixFileU32(bytes, at + 20);
        EXPECT_EQ(stored, raw) << "stored blocks";
        parts.data += bytes.substr(at + 24, raw);
        at += 24 + stored;
        ++parts.blocks;
    }
    parts.endMark = bytes.substr(at, 4) == std::string("\x03" "END", 4);
    parts.exactEnd = at + 4 == bytes.size();
    return parts;
}

class MixFileTest : public mixfixture::MixStoreTest
{
protected:
    // A scripted mix: deck A plays track X and fades out across the crossfader while deck B
    // comes in with track Y. The values of every tick are kept in m_script.
    void recordScript(uint32_t ticks)
    {
        m_store.setRecord(true);
        m_store.setCurrentDeckEntry(0, track("x.wav"));
        for (uint32_t t = 0; t < ticks; ++t)
        {
            ctl(5)->setValue(0, static_cast<int>(t * 255 / ticks));
            ctl(100)->setValue(0, 1);
            ctl(100)->setValue(1, t > ticks / 3 ? 1 : 0);
            ctl(102)->setValue(0, t < ticks / 2 ? 200 : 10);
            ctl(102)->setValue(1, t > ticks / 3 ? 230 : 0);
            ctl(128)->setValue(1, 2);
            ctl(1035)->setValue(0, 2048);
            ctl(1035)->setValue(1, t % 7 == 0 ? -300 : 2048);
            ctl(1031)->setValue(0, static_cast<int>(t * 128));
            ctl(1031)->setValue(1, 70000 + static_cast<int>(t) * 300);
            if (t == ticks / 3)
                m_store.setCurrentDeckEntry(1, track("y.wav"));
            record();
            m_script.push_back(snapshot());
        }
        m_store.setRecord(false);
    }
    std::string file(const std::string& name) { return testsupport::readFile(m_dir / name); }
    void replaceFile(const std::string& name, const std::string& bytes) { testsupport::writeFile(m_dir / name, bytes); }
    // Replays the store from its start and compares each tick with the script.
    void expectReplayOfScript(AudioControlAutomate& store)
    {
        for (unsigned id : {5u, 100u, 102u, 1035u, 1031u})
            for (unsigned ch = 0; ch < ctl(id)->getChannels(); ++ch)
                ctl(id)->setValue(ch, 77);
        store.setAutomate(true);
        for (size_t t = 0; t < m_script.size(); ++t)
        {
            ASSERT_TRUE(replay(store)) << t;
            ASSERT_EQ(snapshot(), m_script[t]) << "tick " << t;
        }
        EXPECT_FALSE(replay(store)) << "the data ends with the last tick";
        store.setAutomate(false);
    }

    std::vector<std::vector<int>> m_script;
};

TEST_F(MixFileTest, ARecordedMixIsWrittenInTheMixFileLayoutAndReplaysTickByTick)
{
    recordScript(700);
    ASSERT_EQ(m_store.getRecordedTicks(), 700u);
    EXPECT_EQ(m_store.getDroppedTicks(), 0u);
    EXPECT_EQ(ctl(2108)->getValue(0), 2) << "700 ticks are 2.03 s";
    ASSERT_TRUE(m_store.save(name("x.qrw"), false));
    EXPECT_FALSE(m_store.isModified());

    const std::string bytes = file("x.qrw");
    const auto xxd = testsupport::runCommand({"xxd", "-l", "13", "-g", "1", "-u", (m_dir / "x.qrw").string()});
    EXPECT_NE(xxd.output.find("0B 44 49 53 51 4F 52 41 20 4D 69 78 07"), std::string::npos) << xxd.output;

    const MixFileParts parts = mixFileWalk(bytes);
    EXPECT_EQ(parts.ticks, 700u);
    EXPECT_TRUE(parts.endMark);
    EXPECT_TRUE(parts.exactEnd);
    EXPECT_GE(parts.blocks, 1u);
    testsupport::writeFile(m_dir / "slice.xml", parts.xml);
    const auto lint = testsupport::runCommand({"xmllint", "--noout", (m_dir / "slice.xml").string()});
    EXPECT_EQ(lint.exitCode, 0) << lint.output;
    EXPECT_NE(parts.xml.find("<PLAYLIST"), std::string::npos) << parts.xml.substr(0, 80);
    EXPECT_EQ(parts.xml.find("XML "), std::string::npos) << "no header of the XML writer";

    // One end word per tick; exactly the ticks on multiples of 256 are full.
    const auto* data = reinterpret_cast<const uint8_t*>(parts.data.data());
    size_t offset = 0;
    uint32_t ticks = 0;
    recording::MixTickEnd end;
    while (offset < parts.data.size())
    {
        const size_t before = offset;
        ASSERT_TRUE(recording::readMixTick(data, parts.data.size(), offset, end, [](uint16_t, uint8_t, uint32_t) {}));
        const uint16_t word = static_cast<uint16_t>(data[offset - 2] | data[offset - 1] << 8);
        EXPECT_EQ(word, ticks % 256 == 0 ? 0xC000 : 0x8000) << "tick " << ticks << " at " << before;
        ++ticks;
    }
    EXPECT_EQ(ticks, 700u);

    AudioControlAutomate loaded;
    ASSERT_TRUE(loaded.init(&m_app));
    for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
        loaded.addControl(ctl(id), id != 128u && id < 1000u, id == 1024u);
    ASSERT_TRUE(loaded.load(name("x.qrw")));
    EXPECT_EQ(loaded.getRecordedTicks(), 700u);
    EXPECT_EQ(loaded.getMixTitle(), "x");
    ASSERT_EQ(loaded.getTrackList()->getEntryCount(), 2);
    expectReplayOfScript(loaded);
    // The replay hands the decks the tracks of the list.
    ASSERT_TRUE(loaded.getCurrentDeckEntry(1));
    EXPECT_TRUE(loaded.getCurrentDeckEntry(1)->isEqual(track("y.wav")));
    loaded.deinit();
}

TEST_F(MixFileTest, ADjTakesSingleControlsAwayFromTheReplay)
{
    recordScript(300);
    m_store.setPosition(0);
    m_store.setAutomate(true);
    for (int t = 0; t < 2; ++t)
    {
        ASSERT_TRUE(replay(m_store));
        ctl(102)->setValue(1, 98 + t); // not yet consumed by the engine at the next read
        EXPECT_FALSE(m_store.getAnyRewritten()) << "not in the first two reads after the start";
    }
    ASSERT_TRUE(replay(m_store));
    EXPECT_TRUE(m_store.getAnyRewritten());
    for (int t = 3; t < 250; ++t)
        ASSERT_TRUE(replay(m_store));
    EXPECT_EQ(ctl(102)->getValue(1), 99) << "the DJ keeps the taken channel";
    EXPECT_EQ(ctl(5)->getValue(0), m_script[249][0]) << "the replay keeps the others";
    // The automatic crossfade takes the crossfader the same way, and gives it back.
    m_store.setControlRewrite(5, 0, true);
    ctl(5)->setValue(0, 3);
    ASSERT_TRUE(replay(m_store));
    EXPECT_EQ(ctl(5)->getValue(0), 3);
    m_store.setControlRewrite(5, 0, false);
    for (int t = 251; t <= 256; ++t)
        ASSERT_TRUE(replay(m_store));
    EXPECT_EQ(ctl(5)->getValue(0), m_script[256][0]) << "restored by the full tick";
    m_store.setAutomate(false);
}

TEST_F(MixFileTest, SavingTwiceGivesTheSameBytesAndCompressedBlocksLoadTheSameData)
{
    recordScript(600);
    ASSERT_TRUE(m_store.save(name("a.qrw"), false));
    ASSERT_TRUE(m_store.save(name("b.qrw"), false));
    EXPECT_EQ(file("a.qrw"), file("b.qrw"));
    ASSERT_TRUE(m_store.save(name("z.qrw"), true));
    EXPECT_LT(file("z.qrw").size(), file("a.qrw").size());
    const uint32_t zlib = QV::GP::CompressedStorage::eMethodZLib;
    EXPECT_NE(file("z.qrw").find(std::string(reinterpret_cast<const char*>(&zlib), 4)), std::string::npos)
        << "zlib blocks";
    ASSERT_TRUE(m_store.load(name("z.qrw")));
    ASSERT_TRUE(m_store.save(name("c.qrw"), false));
    EXPECT_EQ(mixFileWalk(file("c.qrw")).data, mixFileWalk(file("a.qrw")).data);
    expectReplayOfScript(m_store);
}

TEST_F(MixFileTest, AnEmptyMixIsSavedInAFormThatLoadsBack)
{
    ASSERT_TRUE(m_store.save(name("empty.qrw"), false));
    const MixFileParts parts = mixFileWalk(file("empty.qrw"));
    EXPECT_TRUE(parts.exactEnd);
    ASSERT_TRUE(m_store.load(name("empty.qrw")));
    EXPECT_EQ(m_store.getRecordedTicks(), 0u);
}

TEST_F(MixFileTest, AFailedWriteIsReportedAndLeavesTheOldFile)
{
    recordScript(300);
    EXPECT_FALSE(m_store.save(name("missing:x.qrw"), false));
    ASSERT_TRUE(m_store.save(name("keep.qrw"), false));
    const std::string before = file("keep.qrw");
    // A folder of that name cannot be replaced by a file.
    std::filesystem::create_directory(m_dir / "taken.qrw");
    EXPECT_FALSE(m_store.save(name("taken.qrw"), false));
    EXPECT_EQ(file("keep.qrw"), before);
}

TEST_F(MixFileTest, AHandMadeVersionOneFileLoads)
{
    std::string data;
    uint8_t buffer[16];
    for (int t = 0; t < 3; ++t)
    {
        size_t n = recording::writeMixRecord(buffer, 102, 1, static_cast<uint32_t>(100 + t));
        n += recording::writeMixEndWord(buffer + n, t == 0);
        data.append(reinterpret_cast<char*>(buffer), n);
    }
    std::string bytes = std::string("\x0B" "DISQORA Mix", 12);
    bytes += '\x01';
    auto u32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(v >> (8 * i));
    };
    u32(3);
    u32(static_cast<uint32_t>(data.size()));
    bytes += data;
    replaceFile("v1.qrw", bytes);
    ASSERT_TRUE(m_store.load(name("v1.qrw")));
    EXPECT_EQ(m_store.getRecordedTicks(), 3u);
    EXPECT_TRUE(m_store.isOldMixFile());
    EXPECT_EQ(m_store.getTrackList()->getEntryCount(), 0);
    m_store.setAutomate(true);
    for (int t = 0; t < 3; ++t)
    {
        ASSERT_TRUE(replay(m_store));
        EXPECT_EQ(ctl(102)->getValue(1), 100 + t);
    }
    m_store.setAutomate(false);

    // Older files carry the play positions of decks A and B behind the end words: absolute,
    // then a byte added or subtracted.
    const std::string operands("\x11\x80\x44\xAC\x00\x00\x10\x27\x00\x00" // A = 44100, B = 10000
                               "\x32\x80\x80\x64"                             // A + 128, B - 100
                               "\x00\x80",                                     // no operands
                               16);
    std::string old = std::string("\x0B" "DISQORA Mix\x01", 13);
    for (uint32_t v : {3u, static_cast<uint32_t>(operands.size())})
        for (int i = 0; i < 4; ++i)
            old += static_cast<char>(v >> (8 * i));
    old += operands;
    replaceFile("positions.qrw", old);
    ASSERT_TRUE(m_store.load(name("positions.qrw")));
    m_store.setAutomate(true);
    const std::pair<unsigned, unsigned> expected[] = {{44100, 10000}, {44228, 9900}, {44228, 9900}};
    for (const auto& [a, b] : expected)
    {
        unsigned posA = 0, posB = 0;
        bool read = false;
        {
            QV::RealTimeScope guard;
            read = m_store.getAutomatedValues(true, true, &posA, &posB);
        }
        ASSERT_TRUE(read);
        EXPECT_EQ(posA, a);
        EXPECT_EQ(posB, b);
    }
    m_store.setAutomate(false);
}

// Mixes of version 4 and older name a deck's track by the id its entry had in the file's list,
// stored plus one; the replay hands each deck the track of that id, and an id the list does not
// hold names no track.
TEST_F(MixFileTest, AnOlderMixReplaysWithTheTracksItsListIdsName)
{
    // The track list of a saved mix, its entries given ids in the reverse of their order.
    m_store.setRecord(true);
    m_store.setCurrentDeckEntry(0, track("x.wav"));
    record();
    m_store.setCurrentDeckEntry(0, track("y.wav"));
    record();
    m_store.setRecord(false);
    ASSERT_TRUE(m_store.save(name("new.qrw"), false));
    std::string list = mixFileWalk(file("new.qrw")).xml;
    const size_t x = list.find("<ENTRY");
    ASSERT_NE(x, std::string::npos) << list;
    list.insert(x + 6, " ID=\"41\"");
    const size_t y = list.find("<ENTRY", x + 1);
    ASSERT_NE(y, std::string::npos) << list;
    list.insert(y + 6, " ID=\"17\"");
    list = "<MIX>" + list.substr(list.find("<PLAYLIST")) + "</MIX>";

    // Tick by tick: (deck, stored value) of the legacy track records.
    const std::vector<std::vector<std::pair<uint8_t, uint32_t>>> ticks = {
        {{0, 42}}, // id 41: x on deck A
        {{1, 18}}, // id 17: y on deck B
        {{0, 18}}, // y on deck A
        {{2, 99}, {3, 0}}, // no such id, and no id at all
    };
    std::string data;
    uint8_t buffer[16];
    for (size_t t = 0; t < ticks.size(); ++t)
    {
        for (const auto& [deck, stored] : ticks[t])
            data.append(reinterpret_cast<char*>(buffer), recording::writeMixRecord(buffer, 1024, deck, stored));
        data.append(reinterpret_cast<char*>(buffer), recording::writeMixEndWord(buffer, t == 0));
    }
    std::string bytes = std::string("\x0B" "DISQORA Mix\x04", 13);
    auto u32 = [&](uint32_t v)
    {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>(v >> (8 * i));
    };
    u32(static_cast<uint32_t>(ticks.size()));
    u32(static_cast<uint32_t>(list.size()));
    bytes += list;
    u32(static_cast<uint32_t>(data.size()));
    bytes += data;
    bytes += std::string("\x03" "END", 4);
    replaceFile("old.qrw", bytes);

    AudioControlAutomate old;
    ASSERT_TRUE(old.init(&m_app));
    for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
        old.addControl(ctl(id), id != 128u && id < 1000u, id == 1024u);
    ASSERT_TRUE(old.load(name("old.qrw")));
    EXPECT_TRUE(old.isOldMixFile());
    ASSERT_EQ(old.getTrackList()->getEntryCount(), 2);
    const auto holds = [&](int deck, const char* file)
    { return old.getCurrentDeckEntry(deck) && old.getCurrentDeckEntry(deck)->isEqual(track(file)); };
    old.setAutomate(true);
    ASSERT_TRUE(replay(old));
    EXPECT_TRUE(holds(0, "x.wav"));
    ASSERT_TRUE(replay(old));
    EXPECT_TRUE(holds(1, "y.wav"));
    ASSERT_TRUE(replay(old));
    EXPECT_TRUE(holds(0, "y.wav"));
    ASSERT_TRUE(replay(old));
    EXPECT_FALSE(old.getCurrentDeckEntry(2));
    EXPECT_FALSE(old.getCurrentDeckEntry(3));
    old.setAutomate(false);

    // Saved again in the current layout, the mix keeps the ids its ticks name the tracks by.
    ASSERT_TRUE(old.save(name("again.qrw"), false));
    old.deinit();
    AudioControlAutomate again;
    ASSERT_TRUE(again.init(&m_app));
    for (unsigned id : {5u, 100u, 102u, 128u, 1035u, 1024u, 1034u, 1031u})
        again.addControl(ctl(id), id != 128u && id < 1000u, id == 1024u);
    ASSERT_TRUE(again.load(name("again.qrw")));
    again.setAutomate(true);
    for (const auto& [deck, file] : {std::pair{0, "x.wav"}, {1, "y.wav"}, {0, "y.wav"}})
    {
        ASSERT_TRUE(replay(again));
        EXPECT_TRUE(again.getCurrentDeckEntry(deck) && again.getCurrentDeckEntry(deck)->isEqual(track(file)))
            << deck << " " << file;
    }
    again.setAutomate(false);
    again.deinit();
}

TEST_F(MixFileTest, NewerWrongCaseCutOrDamagedFilesAreRefusedAndTheCurrentMixStays)
{
    recordScript(600);
    ASSERT_TRUE(m_store.save(name("good.qrw"), false));
    const std::string good = file("good.qrw");
    const MixFileParts parts = mixFileWalk(good);
    const size_t dataAt = 13 + 8 + parts.xml.size();
    const size_t endAt = good.size() - 4;

    std::string version8 = good;
    version8[12] = 8;
    std::string wrongCase = good;
    wrongCase[3] = 's';
    std::string moreTicks = good;
    moreTicks[13] = static_cast<char>(601 & 0xFF);
    moreTicks[14] = static_cast<char>(601 >> 8);
    std::string hugeData = good;
    hugeData[dataAt + 3] = 0x7F;
    std::string badEnd = good;
    badEnd[endAt + 1] = 'F';
    // The last tick loses its end word; container sizes are adjusted so only the tick is damaged.
    std::string cutTick = good;
    {
        size_t block = dataAt + 4 + 60;
        uint32_t raw = mixFileU32(cutTick, block + 20);
        while (block + 24 + raw < endAt)
        {
            block += 24 + mixFileU32(cutTick, block + 16);
            raw = mixFileU32(cutTick, block + 20);
        }
        auto put = [&](size_t at, uint32_t v) {
            for (int i = 0; i < 4; ++i)
                cutTick[at + i] = static_cast<char>(v >> (8 * i));
        };
        put(block + 16, raw - 2);
        put(block + 20, raw - 2);
        put(dataAt, static_cast<uint32_t>(parts.data.size() - 2));
        cutTick.erase(endAt - 2, 2);
    }
    struct Case
    {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"version 8", version8},
        {"magic in another case", wrongCase},
        {"a data size beyond the file", hugeData},
        {"a wrong end mark", badEnd},
        {"a cut last tick", cutTick},
        {"cut in the header", good.substr(0, 10)},
        {"cut in the track list", good.substr(0, 40)},
        {"cut in the control data", good.substr(0, dataAt + 200)},
        {"cut before the end mark", good.substr(0, endAt)},
        {"empty", std::string()},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        replaceFile("bad.qrw", c.bytes);
        EXPECT_FALSE(m_store.load(name("bad.qrw")));
        EXPECT_EQ(m_store.getRecordedTicks(), 600u) << "the current mix stays";
    }
    EXPECT_FALSE(m_store.load(name("nothing-here.qrw")));
    // A tick count beyond the ticks held is lowered to them: the mix ends with its last tick.
    replaceFile("more.qrw", moreTicks);
    ASSERT_TRUE(m_store.load(name("more.qrw")));
    EXPECT_EQ(m_store.getRecordedTicks(), 600u);
    m_store.setPosition(0);
    expectReplayOfScript(m_store);
}

TEST_F(MixFileTest, ALastFileLeavesTheMixUntitled)
{
    recordScript(10);
    for (const char* body : {"last", "LAST", "Last"})
    {
        SCOPED_TRACE(body);
        ASSERT_TRUE(m_store.save(name(std::string(body) + ".qrw"), false));
        ASSERT_TRUE(m_store.load(name(std::string(body) + ".qrw")));
        EXPECT_EQ(m_store.getMixTitle(), "untitled");
    }
    ASSERT_TRUE(m_store.save(name("Friday.qrw"), false));
    ASSERT_TRUE(m_store.load(name("Friday.qrw")));
    EXPECT_EQ(m_store.getMixTitle(), "Friday");
}

TEST_F(MixFileTest, AWalkOfFewerWholeTicksLowersTheTickCount)
{
    recordScript(10);
    // Three ticks: a record of each size class, an end word with position operands, a full tick.
    std::vector<uint8_t> data(64);
    size_t size = 0;
    size += recording::writeMixRecord(data.data() + size, 100, 0, 7);
    size += recording::writeMixRecord(data.data() + size, 101, 1, 0x1234);
    size += recording::writeMixEndWord(data.data() + size, false);
    size += recording::writeMixRecord(data.data() + size, 102, 2, 0x123456);
    data[size++] = 0x21; // operands: deck A absolute, deck B one byte to add
    data[size++] = 0x80;
    for (uint8_t b : {1, 0, 0, 0, 5})
        data[size++] = b;
    size += recording::writeMixEndWord(data.data() + size, true);
    data.resize(size);
    const std::vector<uint8_t> before = data;

    struct Case
    {
        const char* name;
        uint32_t size;
        uint32_t expected;
    };
    const Case cases[] = {
        {"cut inside a tick", static_cast<uint32_t>(size - 1), 10},
        {"three whole ticks", static_cast<uint32_t>(size), 3},
        {"no data", 0, 0},
    };
    for (const Case& c : cases)
    {
        m_store.swapStreamEndian(data.data(), c.size, true);
        EXPECT_EQ(m_store.getRecordedTicks(), c.expected) << c.name;
    }
    EXPECT_EQ(data, before) << "no byte is turned";

    // More whole ticks than the store counts leave the count alone.
    m_store.swapStreamEndian(data.data(), static_cast<uint32_t>(size), false);
    EXPECT_EQ(m_store.getRecordedTicks(), 0u);
}

} // namespace
