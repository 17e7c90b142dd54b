// The program module's bundle: its version text with the fallback, the bundle's resources behind
// the registered container's, and handing the bundle over and back.
#include "gp/src/Stream.h"
#include "platform/process/Bundle.h"
#include "uia/src/AppModule.h"
#include "uia/src/draw/ResourceMap.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace
{

// Packs four characters into one number with the first in the highest byte, so "vers" becomes
// 0x76657273. The uint8_t casts keep a character above 0x7F from spreading its sign into the other
// bytes, and the array size admits just four-character literals.
constexpr uint32_t code(const char (&type)[5])
{
    return (uint32_t(uint8_t(type[0])) << 24) | (uint32_t(uint8_t(type[1])) << 16) | (uint32_t(uint8_t(type[2])) << 8) |
           uint8_t(type[3]);
}

// A version resource: BCD version, stage, pre-release, region, then the short text with its length.
std::vector<unsigned char> versionResource(const std::string& shortText, int lengthByte = -1)
{
    // Six bytes stand before the length byte, so the length is at offset 6 and the text starts at
    // offset 7.
    std::vector<unsigned char> data{0x03, 0x00, 0x80, 0x00, 0x00, 0x00};
    // A negative argument means the true length of the text. Another value is written as it is:
    // with "3.0" and 200 the byte announces 200 characters while three follow.
    data.push_back(static_cast<unsigned char>(lengthByte < 0 ? int(shortText.size()) : lengthByte));
    data.insert(data.end(), shortText.begin(), shortText.end());
    return data;
}

// A bundle whose resources are the ones given, by type and id.
struct FakeBundle
{
    std::vector<std::pair<std::pair<uint32_t, int16_t>, std::vector<unsigned char>>> resources;
    plat::Bundle bundle;
    explicit FakeBundle(const std::string& folder = "/usr")
    {
        bundle.folder = folder;
        // The lambda holds this, so a FakeBundle must stay where it was built; a copy would still
        // search the first object's list. The list is read at each lookup, so tests may add
        // resources after construction.
        bundle.resources.lookup = [this](uint32_t type, int16_t id, std::vector<unsigned char>& data)
        {
            for (const auto& [key, bytes] : resources)
                if (key.first == type && key.second == id)
                {
                    data = bytes;
                    return true;
                }
            return false;
        };
    }
};

struct PlainModule : QV::UIA::AppModule
{
    bool init() override { return true; }
    void deInit(bool) override {}
};

std::string readAll(QV::GP::Stream* stream)
{
    std::string text;
    char c;
    // Reads one byte at a time until the stream yields no more. A null stream gives an empty
    // string, the same as a stream without data, so a test that cares must check the pointer
    // itself.
    while (stream != nullptr && stream->readRaw(&c, 1) == 1)
        text += c;
    return text;
}

} // namespace

TEST(OSModuleVersion, LastWordOfTheShortTextOrTheFallback)
{
    struct Case
    {
        const char* name;
        std::vector<unsigned char> resource; // empty: none
        const char* expected;
        bool found;
    };
    const std::vector<unsigned char> fiveBytes{0x03, 0x00, 0x80, 0x00, 0x00};
    const Case cases[] = {
        {"plain", versionResource("3.0.0"), "v3.0.0", true},
        {"words before", versionResource("Disqora 3.1.2"), "v3.1.2", true},
        {"no resource", {}, "v?.??.???", false},
        {"five bytes", fiveBytes, "v?.??.???", false},
        // A length byte beyond the data reads only what is there.
        {"long length byte", versionResource("3.0", 200), "v3.0", true},
    };
    for (const Case& c : cases)
    {
        // Declared before the module, which keeps a pointer to its bundle, so it is destroyed
        // after the module.
        FakeBundle fake;
        // With an empty vector nothing is added, so the lookup itself fails. The five-byte case is
        // different: there the resource is found but ends before its length byte.
        if (!c.resource.empty())
            fake.resources.push_back({{code("vers"), 1}, c.resource});
        PlainModule module;
        module.setOSInst(&fake.bundle);
        // The version is appended to what the string already holds, and the fallback is too, so
        // each expected text begins with this "v".
        std::string text = "v";
        EXPECT_EQ(module.getVersionInfo(text), c.found) << c.name;
        EXPECT_EQ(text, c.expected) << c.name;
    }
}

TEST(OSModuleBundle, HandedOverAndBack)
{
    FakeBundle fake("/usr");
    PlainModule module;
    module.setOSInst(&fake.bundle);
    EXPECT_EQ(module.getBundle(), &fake.bundle);
    // Setting a bundle raises the use count from 0 to 1, and handing over null below brings it
    // back to 0 and empties the file name.
    EXPECT_EQ(module.getUseCount(), 1);
    EXPECT_EQ(module.getFileName().getSystemPath(false), "/usr");
    module.setOSInst(nullptr);
    EXPECT_EQ(module.getBundle(), nullptr);
    EXPECT_EQ(module.getUseCount(), 0);
    EXPECT_TRUE(module.getFileName().getFull().empty());
}

TEST(OSModuleResources, TheRegisteredContainerComesBeforeTheBundle)
{
    // The map is global to the process, so it is cleared before the test and again at its end; an
    // entry left behind would hide a bundle resource of the same type and id from a later test.
    QV::UIA::s_theResourceMap.clear();
    static const char mapped[] = "container";
    // The size leaves out the terminating zero; with it the stream would give ten bytes instead of
    // the nine of "container".
    QV::UIA::s_theResourceMap.addResource(code("TEXT"), 7, mapped, sizeof(mapped) - 1);
    FakeBundle fake;
    fake.resources.push_back({{code("TEXT"), 7}, {'b', 'u', 'n', 'd', 'l', 'e'}});
    fake.resources.push_back({{code("TEXT"), 8}, {'o', 'w', 'n'}});
    PlainModule module;
    module.setOSInst(&fake.bundle);
    // Id 7 is in both places and must come from the container, 8 is in the bundle alone, and 9 is
    // nowhere and must give a null stream, not an empty one.
    const std::pair<uint32_t, const char*> cases[] = {{7, "container"}, {8, "own"}, {9, nullptr}};
    for (const auto& [id, expected] : cases)
    {
        // The caller owns the returned stream, hence the unique_ptr.
        std::unique_ptr<QV::GP::Stream> stream(module.getResource(id, "TEXT", QV::GP::Endian::eBigEndian));
        if (expected == nullptr)
            EXPECT_EQ(stream, nullptr) << id;
        else
            EXPECT_EQ(readAll(stream.get()), expected) << id;
    }
    QV::UIA::s_theResourceMap.clear();
}
