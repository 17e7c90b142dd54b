// The builder on small skins the test writes: what it writes is what the toolkit reads back, and
// each kind of fault in a source stops the build with a message naming the file and the fault.
#include "SkinToolsSupport.h"

#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tools/ResourceBuilder.h"
#include "uia/src/draw/ResourceContainer.h"

using namespace skintest;

namespace
{

// The valid skin that the tests start from. Its ids tie the sources together: the form draws
// pictures 100 and 101 and font 7 through tables numbered 1. Tests change it by searching for
// pieces of this text, so a reworded attribute here must be reworded in their searches too.
const char* const c_pBuilderSkin = R"(<SKIN VERSION="1">
  <PICTURE ID="100" KIND="panel" SIZE="24,24" BORDER="4" FILL="#2B2D31"/>
  <PICTURE ID="101" KIND="toggle" SIZE="40,20" BORDER="4" FILL="#34373C" ACCENT="#3D8BFF"/>
  <FONT ID="7" MODE="truetype"/>
  <PICTURETABLE ID="1" PICTURES="100 101"/>
  <FONTTABLE ID="1" FONTS="7"/>
  <STRINGS ID="209" FILE="strings/209.xml"/>
</SKIN>
)";

// RECT is left, top, width, height. TABLES="1 1" picks picture table 1 and font table 1, which
// must list every picture and font used below. Control 3 spells out TextEntry and SliderMode,
// while control 4 leaves them out so that the defaults can be checked.
const char* const c_pBuilderForm = R"(<FORM ID="30" SIZE="200,100" TABLES="1 1">
  <BACKGROUND DrawMode="stretched" PictureID="100" Color="#121314"/>
  <CONTROL CLASS="Label" ID="1" RECT="8,8,120,16" FontID="7" Text="Deck A" DrawMode="none"/>
  <CONTROL CLASS="Switch" ID="2" RECT="8,40,40,20" PictureID="101" DrawMode="picture" Index="1"/>
  <CONTROL CLASS="ValueEdit" ID="3" RECT="8,64,80,16" FontID="7" ValueMode="int" TextEntry="true" SliderMode="none"/>
  <CONTROL CLASS="ValueEdit" ID="4" RECT="96,64,80,16" FontID="7" ValueMode="float"/>
</FORM>
)";

const char* const c_pBuilderStrings =
    R"(<T VERSION="1"><TABLE><STRING ID="IDS_X"><p>Text</p></STRING></TABLE></T>)";

// Keeps one set of sources under skin/ in m_dir: skin.xml, one form and one string table. The set
// is valid after SetUp, and a test overwrites it to try something else.
class ResourceBuilderTest : public SkinTest
{
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        std::filesystem::create_directories(m_dir.path() / "skin" / "forms");
        std::filesystem::create_directories(m_dir.path() / "skin" / "strings");
        writeSources(c_pBuilderSkin, c_pBuilderForm, c_pBuilderStrings);
    }
    // Writes all three files under the same names each time, so a later call leaves nothing of the
    // earlier sources. The form's name, 30-deck.xml, is also what the fault messages are expected
    // to contain.
    void writeSources(const std::string& skin, const std::string& form, const std::string& strings)
    {
        testsupport::writeFile(m_dir.path() / "skin" / "skin.xml", skin);
        testsupport::writeFile(m_dir.path() / "skin" / "forms" / "30-deck.xml", form);
        testsupport::writeFile(m_dir.path() / "skin" / "strings" / "209.xml", strings);
    }
    std::string folder() const { return (m_dir.path() / "skin").string(); }
};

// Returns a copy of the text with the first match of from replaced; later matches stay. When
// nothing matches, the test fails and the text comes back unchanged, so a search that no longer
// fits the sources is reported at once. For example, ID="101" to ID="100" in the skin gives two
// pictures with id 100.
std::string builderReplaced(std::string text, const std::string& from, const std::string& to)
{
    const size_t at = text.find(from);
    // An EXPECT because gtest's fatal ASSERT macros cannot be used in a function that returns a
    // value.
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos)
        text.replace(at, from.size(), to);
    return text;
}

} // namespace

// Checks the round trip twice: first that each stored entry has the very bytes the builder made,
// then that the toolkit makes from them a form with the sizes, ids and text of the sources.
TEST_F(ResourceBuilderTest, TheToolkitReadsBackWhatTheSourcesSay)
{
    tools::ResourceBuilder builder(folder(), "");
    ASSERT_TRUE(builder.build()) << builder.error();
    const std::string container = (m_dir.path() / "out" / "skin.vrc").string();
    // An older container is replaced whole, and nothing is left beside it.
    std::filesystem::create_directories(m_dir.path() / "out");
    testsupport::writeFile(container, "old");
    ASSERT_TRUE(builder.write(container)) << builder.error();
    EXPECT_FALSE(std::filesystem::exists(container + ".partial"));

    // The container is registered by its bare name, so the folder is set before the call. "skin"
    // stands for the skin.vrc written above.
    setenv("DISQORA_RESOURCES", (m_dir.path() / "out").c_str(), 1);
    ASSERT_TRUE(m_module.registerResourceContainer("skin"));
    for (const auto& entry : builder.entries())
    {
        const auto* stored = QV::UIA::s_theResourceMap.find(entry.type, entry.id);
        ASSERT_NE(stored, nullptr) << entry.id;
        // Built with the stored size, so zero bytes inside an entry are compared too.
        EXPECT_EQ(std::string(static_cast<const char*>(stored->data), stored->size), entry.bytes);
    }
    QV::KGL::ResourceManager resources;
    // The numbers of the skin's PICTURETABLE and FONTTABLE, the same pair as in the form's TABLES.
    ASSERT_TRUE(resources.init(1, 1));
    {
        // The form is given a pointer to resources, so this scope ends its life before
        // resources.deInit().
        QV::KGL::Form form;
        form.setResourceManager(&resources);
        ASSERT_TRUE(form.create(30));
        EXPECT_EQ(form.getSize(), QV::GP::Point(200, 100));
        EXPECT_EQ(form.getBackgroundPictureID(), 100u);
        const auto* label = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(1));
        ASSERT_NE(label, nullptr);
        // The source's width and height come back as right and bottom edges: 8 + 120 = 128 and 8 +
        // 16 = 24.
        EXPECT_EQ(label->getRect(), QV::GP::Rect(8, 8, 128, 24));
        EXPECT_EQ(label->getText(), "Deck A");
        EXPECT_EQ(label->getFontID(), 7u);
        // A field the user types into, and one left to drag its value (the toolkit's default).
        const auto* typed = dynamic_cast<QV::KGL::ValueEditControl*>(form.getControl(3));
        const auto* dragged = dynamic_cast<QV::KGL::ValueEditControl*>(form.getControl(4));
        ASSERT_NE(typed, nullptr);
        ASSERT_NE(dragged, nullptr);
        EXPECT_TRUE(typed->getTextEntry());
        EXPECT_EQ(typed->getSliderMode(), QV::KGL::ValueEditControl::eSliderNone);
        EXPECT_FALSE(dragged->getTextEntry());
        EXPECT_EQ(dragged->getSliderMode(), QV::KGL::ValueEditControl::eSliderLinear);
        // The toggle's strip: off and on, each pressed and hovered, and disabled.
        QV::UIA::Picture* strip = resources.getPictureManager()->allocResource(101, false);
        ASSERT_NE(strip, nullptr);
        // Two states with three looks each (plain, pressed, hovered) make 6, and the disabled one
        // makes 7. The height below is that of one picture in the strip, from SIZE="40,20".
        EXPECT_EQ(strip->getNumAnimations(), 7u);
        EXPECT_EQ(strip->getAnimationHeight(), 20);
        // Pairs with the allocResource above and must come before the manager is shut down.
        resources.getPictureManager()->releaseResource(101);
        form.removeAllControls();
        form.deInit();
    }
    resources.deInit();
}

// Named colours build exactly what their values built: the palette is a naming, never a change.
TEST_F(ResourceBuilderTest, PaletteNamesBuildWhatTheirValuesBuild)
{
    // Gives the label an eight-digit colour, so that names are also tried for a value with alpha.
    // Both builds start from this form.
    const std::string form = builderReplaced(c_pBuilderForm, "DrawMode=\"none\"/>",
                                             "DrawMode=\"color\" Color=\"#803D8BFF\"/>");
    writeSources(c_pBuilderSkin, form, c_pBuilderStrings);
    // Built before the second writeSources overwrites the files; its entries stay in the builder
    // for the comparison at the end.
    tools::ResourceBuilder literal(folder(), "");
    ASSERT_TRUE(literal.build()) << literal.error();

    // The values are swapped for names before the COLOR lines go in. The other way round, the
    // first match of "#2B2D31" would be the definition's own VALUE, and the picture would keep its
    // number.
    std::string skin = builderReplaced(c_pBuilderSkin, "\"#2B2D31\"", "\"panel\"");
    skin = builderReplaced(skin, "\"#34373C\"", "\"control\"");
    skin = builderReplaced(skin, "\"#3D8BFF\"", "\"deck-a\"");
    skin = builderReplaced(skin, "<SKIN VERSION=\"1\">", R"(<SKIN VERSION="1">
  <COLOR NAME="panel" VALUE="#2B2D31"/><COLOR NAME="control" VALUE="#34373C"/>
  <COLOR NAME="deck-a" VALUE="#3D8BFF"/><COLOR NAME="deck-a-glow" VALUE="#803D8BFF"/>
  <COLOR NAME="sheet-2" VALUE="#121314"/>)");
    // The form uses names that only skin.xml defines, so the palette has to reach from one file
    // into the other.
    std::string named = builderReplaced(form, "\"#121314\"", "\"sheet-2\"");
    named = builderReplaced(named, "\"#803D8BFF\"", "\"deck-a-glow\"");
    writeSources(skin, named, c_pBuilderStrings);
    tools::ResourceBuilder palette(folder(), "");
    ASSERT_TRUE(palette.build()) << palette.error();

    // Equal counts make the shared index below valid, and show that the COLOR elements add no
    // entries. Entries are compared by position, so their order has to match as well.
    ASSERT_EQ(palette.entries().size(), literal.entries().size());
    for (size_t i = 0; i < literal.entries().size(); ++i)
    {
        EXPECT_EQ(palette.entries()[i].id, literal.entries()[i].id);
        EXPECT_EQ(palette.entries()[i].bytes, literal.entries()[i].bytes) << literal.entries()[i].id;
    }
}

// Each row spoils one piece of the valid sources and leaves the rest as it was, so the expected
// message can be put down to that one change.
TEST_F(ResourceBuilderTest, AFaultInASourceStopsTheBuildNamingFileAndFault)
{
    // One row: a label for the trace, the full text of all three sources, and two pieces that the
    // error must contain.
    struct Fault
    {
        const char* what;
        std::string skin;
        std::string form;
        std::string strings;
        // Where the fault is reported, which need not be the file that was changed: a picture or
        // font outside its table is reported for "form 30", and a bad string table under skin.xml,
        // which refers to it.
        const char* file;
        const char* message;
    };
    const std::string skin = c_pBuilderSkin;
    const std::string form = c_pBuilderForm;
    const std::string strings = c_pBuilderStrings;
    // The table rows differ in what is missing: with PICTURES="100" picture 101 still exists but
    // the form may not use it, while "100 102" lists a picture that was never defined.
    const Fault faults[] = {
        {"unknown class", skin, builderReplaced(form, "\"Switch\"", "\"Knob\""), strings, "30-deck.xml",
         "unknown control class \"Knob\""},
        {"field of another class", skin, builderReplaced(form, "Index=\"1\"", "Range=\"3\""), strings,
         "30-deck.xml", "a Switch has no field Range"},
        {"bad field value", skin, builderReplaced(form, "DrawMode=\"none\"", "DrawMode=\"blurred\""), strings,
         "30-deck.xml", "bad value \"blurred\" for DrawMode"},
        {"control id twice", skin, builderReplaced(form, "ID=\"2\"", "ID=\"1\""), strings, "30-deck.xml",
         "control id 1 is used twice"},
        {"picture outside the form's table",
         builderReplaced(skin, "PICTURES=\"100 101\"", "PICTURES=\"100\""), form, strings, "form 30",
         "picture 101 is not in picture table 1"},
        {"font outside the form's table", skin, builderReplaced(form, "FontID=\"7\"", "FontID=\"8\""),
         strings, "form 30", "font 8 is not in font table 1"},
        {"bad colour", builderReplaced(skin, "#2B2D31", "grey"), form, strings, "skin.xml",
         "bad colour \"grey\""},
        {"colour named twice",
         builderReplaced(skin, "<SKIN VERSION=\"1\">",
                         "<SKIN VERSION=\"1\"><COLOR NAME=\"panel\" VALUE=\"#111111\"/>"
                         "<COLOR NAME=\"panel\" VALUE=\"#222222\"/>"),
         form, strings, "skin.xml", "the colour \"panel\" is defined twice"},
        {"colour used before its name", builderReplaced(skin, "#2B2D31", "panel"),
         form, strings, "skin.xml", "bad colour \"panel\" for FILL"},
        {"unknown colour name in a form", skin, builderReplaced(form, "#121314", "backdrop"), strings,
         "30-deck.xml", "bad colour \"backdrop\" for Color"},
        {"colour name not lower case",
         builderReplaced(skin, "<SKIN VERSION=\"1\">",
                         "<SKIN VERSION=\"1\"><COLOR NAME=\"Panel\" VALUE=\"#111111\"/>"),
         form, strings, "skin.xml", "NAME \"Panel\" must be"},
        {"picture twice", builderReplaced(skin, "ID=\"101\"", "ID=\"100\""), form, strings, "skin.xml",
         "\"XTGA\" 100 is defined twice"},
        {"table before its picture", builderReplaced(skin, "100 101", "100 102"), form, strings, "skin.xml",
         "picture 102 is not defined before the table"},
        {"unknown picture kind", builderReplaced(skin, "\"toggle\"", "\"wheel\""), form, strings, "skin.xml",
         "unknown picture kind \"wheel\""},
        {"string without its text", skin, form, builderReplaced(strings, "<p>Text</p>", "<b>Text</b>"),
         "skin.xml", "every STRING needs an ID and a <p> text"},
        {"string table without VERSION", skin, form, builderReplaced(strings, " VERSION=\"1\"", ""),
         "skin.xml", "not a string table"},
        {"form not XML", skin, builderReplaced(form, "</FORM>", ""), strings, "30-deck.xml",
         "not well-formed XML"},
    };
    for (const Fault& fault : faults)
    {
        // The checks below are the same lines for every row, so the trace tells which one failed.
        SCOPED_TRACE(fault.what);
        writeSources(fault.skin, fault.form, fault.strings);
        // A new builder for each row, so no error or entry of the row before can satisfy the
        // checks.
        tools::ResourceBuilder builder(folder(), "");
        EXPECT_FALSE(builder.build());
        EXPECT_NE(builder.error().find(fault.file), std::string::npos) << builder.error();
        EXPECT_NE(builder.error().find(fault.message), std::string::npos) << builder.error();
    }
}
