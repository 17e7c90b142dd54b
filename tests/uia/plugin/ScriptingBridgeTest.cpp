// The scripting bridge: the movie's XML values, call requests and evaluated calls of page
// functions, and the host's window object with its registered functions and properties.
#include "uia/src/plugin/BrowserFunctions.h"
#include "uia/src/plugin/FlashXML.h"
#include "uia/src/plugin/JScriptObject.h"

#include <cstring>
#include <gtest/gtest.h>
#include <vector>

namespace
{

using QV::UIA::NPH::JScriptObject;
namespace sbFlash = QV::UIA::NPH::FLASH_DETAIL;

// The variant borrows the text and copies nothing: the text must outlive it, and it must never go
// to NPN_ReleaseVariantValue, which would free memory it does not own.
NPVariant sbString(const char* text)
{
    NPVariant v{};
    v.type = NPVariantType_String;
    v.value.stringValue = {text, static_cast<uint32_t>(std::strlen(text))};
    return v;
}

// Builds the string from pointer and length, as an NPString need not end in a zero byte.
std::string sbText(const NPVariant& v)
{
    EXPECT_EQ(v.type, NPVariantType_String);
    return std::string(v.value.stringValue.UTF8Characters, v.value.stringValue.UTF8Length);
}

TEST(ScriptingBridgeTest, ValuesInTheMoviesXML)
{
    NPVariant v{};
    // A zeroed variant counts as undefined. Doubles are expected with six significant digits, in
    // the manner of printf's %g: 1234567 becomes 1.23457e+06, while 0.1 stays as it is.
    const std::pair<NPVariant, const char*> cases[] = {
        {v, "<undefined/>"},
        {[] { NPVariant b{}; b.type = NPVariantType_Bool; b.value.boolValue = true; return b; }(), "<true/>"},
        {[] { NPVariant i{}; i.type = NPVariantType_Int32; i.value.intValue = -5; return i; }(),
         "<number>-5</number>"},
        {[] { NPVariant d{}; d.type = NPVariantType_Double; d.value.doubleValue = 0.1; return d; }(),
         "<number>0.1</number>"},
        {[] { NPVariant d{}; d.type = NPVariantType_Double; d.value.doubleValue = 1234567; return d; }(),
         "<number>1.23457e+06</number>"},
        {sbString("a<b&'c'"), "<string>a&lt;b&amp;&apos;c&apos;</string>"},
        {[] { NPVariant n{}; n.type = NPVariantType_Null; return n; }(), "<null/>"},
    };
    for (const auto& [value, xml] : cases)
        EXPECT_EQ(sbFlash::variant_to_XML(value), xml);

    // With a count of 0 the argument pointer may be null, and the empty arguments element is still
    // written.
    EXPECT_EQ(sbFlash::request_to_XML("Search", nullptr, 0),
              "<invoke name=\"Search\" returntype=\"javascript\"><arguments></arguments></invoke>");
    // A name from the movie cannot close the attribute it stands in.
    const NPVariant one = sbString("x");
    EXPECT_EQ(sbFlash::request_to_XML("a\"><b", &one, 1),
              "<invoke name=\"a&quot;&gt;&lt;b\" returntype=\"javascript\"><arguments><string>x</string></arguments>"
              "</invoke>");
}

// The host's window object with one registered function, PreviewTrack, which notes its first
// argument in m_calls. Tests reach it through the same NPN_ functions a plug-in uses and then
// compare m_calls with what they sent.
class ScriptingBridgeObjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_object.registerFunction("PreviewTrack", [this](JScriptObject*, const NPVariant* args, uint32_t count) {
            // The count decides whether args may be read at all; a call without arguments can come
            // with a null pointer.
            m_calls.push_back(count ? sbText(args[0]) : "(none)");
            NPVariant result{};
            // A void result is what evaluate() later sees as "<undefined/>".
            result.type = NPVariantType_Void;
            return result;
        });
    }

    // Evaluates a script and returns its result text, or "(untouched)".
    std::string evaluate(const std::string& script)
    {
        NPString text{script.c_str(), static_cast<uint32_t>(script.size())};
        NPVariant result{};
        // Int32 serves as a marker: an evaluated call answers with a string, so a type that is
        // still Int32 means the result was never written. NPN_Evaluate is expected to return true
        // either way.
        result.type = NPVariantType_Int32;
        EXPECT_TRUE(NPN_Evaluate(&m_instance, &m_object, &text, &result));
        if (result.type == NPVariantType_Int32)
            return "(untouched)";
        // The text is copied out first, because the release on the next line frees the string it
        // came from.
        std::string out = sbText(result);
        NPN_ReleaseVariantValue(&result);
        return out;
    }

    NPP_t m_instance{};
    JScriptObject m_object;
    std::vector<std::string> m_calls;
};

TEST_F(ScriptingBridgeObjectTest, AnEvaluatedCallReachesTheRegisteredFunction)
{
    // The scripts of this test end differently, with a catch, with a bare brace or with nothing,
    // and all must reach the function.
    EXPECT_EQ(evaluate("try { __flash__toXML(PreviewTrack(\"abc\")) ; } catch (e) { \"<undefined/>\"; }"),
              "<undefined/>");
    // An escaped quote stays as written; an empty argument is one.
    EXPECT_EQ(evaluate("try{__flash__toXML(PreviewTrack(\"a\\\"b\"))"), "<undefined/>");
    EXPECT_EQ(evaluate("try { __flash__toXML(PreviewTrack(\"\")) ; }"), "<undefined/>");
    // The second entry is four characters, a, backslash, quote and b: the escape ends no argument
    // and is not undone.
    EXPECT_EQ(m_calls, (std::vector<std::string>{"abc", "a\\\"b", ""}));

    // A script outside the toXML wrapper is accepted but leaves the result alone, whereas a
    // wrapped call of an unknown function answers with an empty string. Neither adds to m_calls.
    EXPECT_EQ(evaluate("window.close()"), "(untouched)");
    EXPECT_EQ(evaluate("try { __flash__toXML(Unknown(\"x\")) ; }"), "");
    EXPECT_EQ(m_calls.size(), 3u);
}

TEST_F(ScriptingBridgeObjectTest, TheHostFormatsRequestsAndPassesOtherCalls)
{
    // For __flash__request the first argument is the name to invoke and the rest are its
    // arguments, so two values here give one string element.
    const NPVariant args[] = {sbString("FlushCommands"), sbString("<x/>")};
    NPVariant result{};
    ASSERT_TRUE(NPN_Invoke(&m_instance, &m_object, NPN_GetStringIdentifier("__flash__request"), args, 2, &result));
    EXPECT_EQ(sbText(result), "<invoke name=\"FlushCommands\" returntype=\"javascript\"><arguments>"
                              "<string>&lt;x/&gt;</string></arguments></invoke>");
    // Released before the variant is used again, as the next call would overwrite the only pointer
    // to the string.
    NPN_ReleaseVariantValue(&result);
    // The array is valid but the count is 0, so there is no name to build a request from and the
    // call is refused.
    EXPECT_FALSE(NPN_Invoke(&m_instance, &m_object, NPN_GetStringIdentifier("__flash__request"), args, 0, &result));

    // A call without arguments reaches the function with a count of 0, never an argument past it.
    ASSERT_TRUE(NPN_Invoke(&m_instance, &m_object, NPN_GetStringIdentifier("PreviewTrack"), nullptr, 0, &result));
    EXPECT_EQ(m_calls, std::vector<std::string>{"(none)"});
    EXPECT_FALSE(NPN_Invoke(&m_instance, &m_object, NPN_GetStringIdentifier("Missing"), args, 1, &result));
}

TEST_F(ScriptingBridgeObjectTest, PropertiesAreCopiedOutAndSetInPlace)
{
    NPVariant volume{};
    volume.type = NPVariantType_Int32;
    volume.value.intValue = 3;
    // The object keeps the address of this variable, not its value: the sets below write into it,
    // and the test reads them back from volume directly.
    m_object.registerProperty("volume", &volume);
    m_object.setLocation("https://store.example/start");
    const NPIdentifier location = NPN_GetStringIdentifier("location");

    NPVariant read{};
    ASSERT_TRUE(NPN_GetProperty(&m_instance, &m_object, location, &read));
    EXPECT_EQ(sbText(read), "https://store.example/start");
    NPN_ReleaseVariantValue(&read); // the plug-in's own copy

    // Each set releases what the previous set copied in (the sanitizer's leak check sees it).
    const NPVariant first = sbString("first"), second = sbString("second");
    const NPIdentifier volumeId = NPN_GetStringIdentifier("volume");
    ASSERT_TRUE(NPN_SetProperty(&m_instance, &m_object, volumeId, &first));
    ASSERT_TRUE(NPN_SetProperty(&m_instance, &m_object, volumeId, &second));
    EXPECT_EQ(sbText(volume), "second");
    // Different addresses show that the object made its own copy and did not keep the plug-in's
    // pointer.
    EXPECT_NE(volume.value.stringValue.UTF8Characters, second.value.stringValue.UTF8Characters);
    ASSERT_TRUE(NPN_SetProperty(&m_instance, &m_object, location, &first));

    // A plug-in can set only names that are already known; the refused set must not create the
    // property either, which the next line checks.
    EXPECT_FALSE(NPN_SetProperty(&m_instance, &m_object, NPN_GetStringIdentifier("created"), &first));
    EXPECT_FALSE(NPN_HasProperty(&m_instance, &m_object, NPN_GetStringIdentifier("created")));
    // Both properties show their latest values, with location before volume.
    EXPECT_EQ(m_object.buildPropertyXML(), "<property id=\"location\"><string>first</string></property>"
                                           "<property id=\"volume\"><string>second</string></property>");
    // volume is local to this test while m_object lives on in the fixture, so it must be
    // unregistered before it goes out of scope.
    m_object.registerProperty("volume", nullptr); // the object's copy is released with it
}

} // namespace
