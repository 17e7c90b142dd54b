// The container the build made from resources/: every form draws and has its controls, the
// controls the code looks up are there with the right class, the string tables load through
// StringTable and give a text for every id the code uses, and the picture fonts are fonts.
#include "SkinToolsSupport.h"

#include "foundation/StringTable.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Fonts/Font_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/support/TestSupport.h"
#include "tools/FormPreview.h"
#include "uia/src/draw/ResourceMapModule.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <regex>
#include <fstream>
#include <set>
#include <sstream>

using namespace skintest;

namespace
{

const auto* const s_skinContainerEnvironment = ::testing::AddGlobalTestEnvironment(new XMLEnvironment);

// The string ids in the program's sources (tests and the build tree left out).
std::set<std::string> skinIdsUsedInCode()
{
    const auto identifier = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    std::set<std::string> ids;
    const std::filesystem::path root(DISQORA_SOURCE_DIR);
    for (auto it = std::filesystem::recursive_directory_iterator(root); it != decltype(it)(); ++it)
    {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "tests" || name == "fuzz" || name == "bench" ||
                                   name.rfind("build", 0) == 0 || name.front() == '.'))
        {
            it.disable_recursion_pending();
            continue;
        }
        const std::string extension = it->path().extension().string();
        if (!it->is_regular_file() || (extension != ".cpp" && extension != ".h"))
            continue;
        std::ifstream in(it->path());
        std::stringstream text;
        text << in.rdbuf();
        const std::string source = text.str();
        // "IDS_" or "IDSF_" starting a word, then an upper-case letter: a string id.
        for (size_t at = source.find("IDS"); at != std::string::npos; at = source.find("IDS", at + 3))
        {
            if (at > 0 && identifier(source[at - 1]))
                continue;
            size_t end = at + 3;
            end += source.compare(end, 2, "F_") == 0 ? 2 : (source.compare(end, 1, "_") == 0 ? 1 : 0);
            if (end == at + 3 || end >= source.size() ||
                !std::isupper(static_cast<unsigned char>(source[end])))
                continue;
            while (end < source.size() && identifier(source[end]))
                ++end;
            ids.insert(source.substr(at, end - at));
        }
    }
    return ids;
}

std::string skinText(const char* key)
{
    return static_cast<const char*>(StringTable::get(key));
}

class SkinContainer : public SkinTest
{
protected:
    void SetUp() override
    {
        SkinTest::SetUp();
        registerBuiltContainer();
    }
    void TearDown() override
    {
        StringTable::deInit();
        SkinTest::TearDown();
    }
};

} // namespace

TEST_F(SkinContainer, EveryFormDrawsWithEveryControlOfItsSource)
{
    const std::vector<tools::FormSource> forms = sourceForms();
    ASSERT_GE(forms.size(), 3u);
    for (const tools::FormSource& source : forms)
    {
        SCOPED_TRACE(std::string(source.type) + " " + std::to_string(source.id));
        QV::UIA::Picture picture;
        tools::PreviewResult result;
        std::string error;
        ASSERT_TRUE(tools::renderForm(source.id, source.pictureTable, source.fontTable, picture, result, error,
                                      source.type))
            << error;
        EXPECT_EQ(picture.getWidth(), source.width);
        EXPECT_EQ(picture.getHeight(), source.height);
        // Drawn, not blank: the untouched black the preview starts from is gone, and a form of
        // pictures and text gives many colours (the main window's spacers and bars are flat).
        std::set<uint32_t> colours(picture.getPixels(), picture.getPixels() + source.width * source.height);
        // The browser panel's form and its tree form hold places their code fills with the tree,
        // the list and the button bars.
        const bool placesOnly = std::string(source.type) == "FRM " && (source.id == 56 || source.id == 17);
        if (source.controls.size() >= 3 && !placesOnly)
        {
            EXPECT_GT(colours.size(), 20u);
        }
        // A waveform display gets its colours from the deck form when the program runs; drawn
        // from its record alone it is black.
        // The browser's left column (17) embeds the pre-listen player, whose waveform the player
        // colours likewise.
        const bool waveform = std::any_of(result.controls.begin(), result.controls.end(),
                                          [](const auto& c) { return c.second == "Disqora.WaveDisplay"; }) ||
                              (std::string(source.type) == "FRM " && source.id == 17);
        // The corners of a rounded panel show what lies behind it (the frame, in the program).
        unsigned int* const pixels = picture.getPixels();
        for (const size_t corner : {size_t(0), size_t(source.width - 1), size_t(source.width) * (source.height - 1),
                                    size_t(source.width) * source.height - 1})
            pixels[corner] = 0xFF303131u;
        colours = std::set<uint32_t>(pixels, pixels + source.width * source.height);
        if (!waveform)
            EXPECT_EQ(colours.count(0xFF000000u), 0u);
        // Controls of the toolkit's own (a list's in-place editor) carry the top bit in their id.
        const auto own = std::count_if(result.controls.begin(), result.controls.end(),
                                       [](const auto& control) { return (control.first & 0x80000000u) == 0; });
        EXPECT_EQ(size_t(own), source.controls.size());
        for (uint32_t id : source.controls)
            EXPECT_EQ(result.controls.count(id), 1u) << "control " << id;
    }
}

TEST_F(SkinContainer, TheControlsTheCodeLooksUpAreThereWithTheirClass)
{
    struct Lookup
    {
        uint32_t form;
        uint32_t control;
        const char* classID;
    };
    // The about box (version label, processor label, close switch) and the splash (version label);
    // the deck forms' controls the deck form cannot work without, in both styles, with the
    // deck's handle, and the phase/tempo bar's.
    const Lookup lookups[] = {
        {10000, 2, "Label"},           {10000, 9, "Label"},          {10000, 3, "Switch"},
        {10001, 2, "Label"},           {34, 1, "Label"},             {34, 2, "Disqora.PanelSubForm"},
        {34, 5, "Label"},              {34, 8, "Disqora.PanelSubForm"},           {34, 9, "Label"},
        {34, 11, "Disqora.TabSubForm"}, {34, 40, "Switch"},          {34, 90000, "Disqora.WaveDisplay"},
        {32, 1, "Label"},              {32, 5, "Label"},             {32, 11, "Disqora.TabSubForm"},
        {32, 40, "Switch"},            {32, 90000, "Disqora.WaveDisplay"}, {77, 130, "Disqora.WaveDisplay"},
        {92, 130, "Disqora.WaveDisplay"}, {76, 3000, "Slider"},      {76, 3001, "Disqora.PhaseTempo"},
        {76, 804, "SwitchControlEx"},  {76, 805, "SwitchControlEx"}, {76, 822, "Switch"},
        {76, 823, "Switch"},           {75, 302, "SwitchControlEx"}, {79, 304, "SwitchControlEx"},
        // The details panels the factory makes by name.
        {52, 31, "Switch"},            {61, 31, "SwitchControlEx"},  {40, 4, "TextEdit"},
        {45, 5, "ValueEdit"},          {59, 3001, "Slider"},         {78, 5, "Disqora.LevelMeterClip"},
        {68, 134, "Slider"},           {73, 51, "SwitchControlEx"}};
    for (const Lookup& lookup : lookups)
    {
        SCOPED_TRACE(std::to_string(lookup.form) + "/" + std::to_string(lookup.control));
        QV::UIA::Picture picture;
        tools::PreviewResult result;
        std::string error;
        const uint32_t table = tools::defaultTableFor(lookup.form);
        ASSERT_TRUE(tools::renderForm(lookup.form, table, table, picture, result, error)) << error;
        ASSERT_EQ(result.controls.count(lookup.control), 1u);
        EXPECT_EQ(result.controls[lookup.control], lookup.classID);
    }
}

TEST_F(SkinContainer, StringTablesGiveATextForEveryIdTheCodeUses)
{
    // The program's module: its resources are the container's entries.
    plat::ResourceModule module = QV::UIA::makeResourceMapModule();
    ASSERT_TRUE(StringTable::init(&module));
    for (unsigned table : {209u, 217u, 210u})
        EXPECT_TRUE(StringTable::add(table, false)) << table;

    const std::set<std::string> ids = skinIdsUsedInCode();
    EXPECT_EQ(ids.count("IDS_COLLECTION_UNKNOWN_NAME"), 1u); // the walk reads the program's sources
    for (const std::string& id : ids)
    {
        EXPECT_TRUE(StringTable::exists(id.c_str())) << id << " has no text";
        EXPECT_FALSE(skinText(id.c_str()).empty()) << id;
        if (id.rfind("IDSF_", 0) == 0)
        {
            EXPECT_NE(skinText(id.c_str()).find("%1%"), std::string::npos) << id;
        }
    }
    // A tooltip's first line is its title.
    EXPECT_EQ(skinText("IDS_DECK_CONTROL_BAR_PLAY"), "Play\nStarts or pauses the deck.");
    EXPECT_EQ(skinText("IDS_NOT_A_KEY"), "???");
}

TEST_F(SkinContainer, PictureFontsMeasureAndDrawText)
{
    QV::KGL::ResourceManager resources;
    ASSERT_TRUE(resources.init(8000, 8000));
    for (uint32_t id : {8000u, 8001u, 8002u, 8003u})
    {
        SCOPED_TRACE(id);
        QV::KGL::Font* font = resources.getFontManager()->allocResource(id, false);
        ASSERT_NE(font, nullptr);
        ASSERT_NE(font->getStandardFont(), nullptr);
        EXPECT_GE(font->getCharHeight(), 9);
        EXPECT_LE(font->getCharHeight(), 24);
        // Proportional: an "i" is narrower than an "M", and a word is wider than its first letter.
        EXPECT_LT(font->getStringWidth("i", -1), font->getStringWidth("M", -1));
        EXPECT_GT(font->getStringWidth("Close", -1), font->getStringWidth("C", -1));
        resources.getFontManager()->releaseResource(id);
    }
    resources.deInit();
}

namespace
{

// WCAG's relative luminance of an opaque 0xRRGGBB colour.
double luminance(uint32_t rgb)
{
    double sum = 0.0;
    const double weights[] = {0.2126, 0.7152, 0.0722};
    for (int i = 0; i < 3; ++i)
    {
        const double c = double((rgb >> (16 - 8 * i)) & 0xFF) / 255.0;
        sum += weights[i] * (c <= 0.03928 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4));
    }
    return sum;
}

// An 0xAARRGGBB colour painted over an opaque one.
uint32_t over(uint32_t top, uint32_t below)
{
    const double a = double(top >> 24) / 255.0;
    uint32_t out = 0;
    for (int shift : {16, 8, 0})
        out |= uint32_t(std::lround(a * double((top >> shift) & 0xFF) + (1.0 - a) * double((below >> shift) & 0xFF)))
               << shift;
    return out;
}

} // namespace

// A list row marked on (a printed column, an active port) keeps its text readable: the lists that
// mark rows paint the mark under their text, and the dialogs' white list text stands at least 4.5:1
// against the mark over the display's face, with the selection over it or without.
TEST(SkinPalette, MarkedRowsKeepTheirTextReadable)
{
    const std::string skin = testsupport::readFile(c_strSourceFolder + "/skin.xml");
    auto colour = [&](const std::string& name)
    {
        const std::regex named("<COLOR NAME=\"" + name + "\"\\s+VALUE=\"#([0-9A-Fa-f]{6,8})\"");
        std::smatch found;
        EXPECT_TRUE(std::regex_search(skin, found, named)) << name;
        const std::string hex = found[1];
        return uint32_t(std::stoul(hex, nullptr, 16)) | (hex.size() == 6 ? 0xFF000000u : 0u);
    };
    const uint32_t display = colour("display") & 0xFFFFFF;
    const uint32_t mark = over(colour("row-mark"), display);
    const uint32_t text = 0xFFFFFF; // the dialogs' list font
    for (const uint32_t row : {mark, over(colour("row-select"), mark), over(colour("row-select"), display)})
        EXPECT_GE((luminance(text) + 0.05) / (luminance(row) + 0.05), 4.5) << std::hex << row;
    // The mark stays a mark: plainly apart from the display's face.
    EXPECT_GE((luminance(mark) + 0.05) / (luminance(display) + 0.05), 2.0);

    int lists = 0;
    const std::regex markedList("<CONTROL CLASS=\"List\"[^>]*HighlightColor=\"[^\"]+\"[^>]*>");
    for (const tools::FormFolder& set : tools::c_formFolders)
        for (const auto& item : std::filesystem::directory_iterator(c_strSourceFolder + "/" + set.folder))
        {
            const std::string form = testsupport::readFile(item.path());
            for (auto it = std::sregex_iterator(form.begin(), form.end(), markedList); it != std::sregex_iterator(); ++it)
            {
                ++lists;
                EXPECT_NE(it->str().find("FillUnderCells=\"true\""), std::string::npos) << item.path().filename();
            }
        }
    EXPECT_GE(lists, 4);
}
