/*
 * Checks forms and controls of the KGL library from the stored record to the drawn pixel. Most
 * tests write records as bytes with add(), call start() to commit them and open the resource
 * manager, then create a form by id and draw it or send it events. Records have to be added before
 * start(). Results are read from pixels of a plain picture, from the event lists of FaceControl
 * and Listener, and from the reference counts of pictures and fonts, which must fall back to 0
 * when the forms are gone. Several settings are static, so tests or TearDown put them back.
 */
#include "gp/src/Assertion.h"
#include "kgl/src/Fonts/FontManager_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/PictureManager_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"
#include "tests/kgl/FormTestSupport.h"
#include "uia/src/WindowEventData.h"

#include <algorithm>
#include <fstream>
#include <random>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Control;
using QV::KGL::Form;
using QV::UIA::Picture;

namespace
{

// Resources: picture 10 (8x6, three frames of 8x2: red, green, blue), picture 12 (a 9x9 nine-piece
// picture), glyph picture 30 (fixed 4x12 font, glyph n coloured 0xFF0000nn), font 1 over it, font
// 2 TrueType over the DejaVu file 20.
class FormTest : public KglTest
{
protected:
    void SetUp() override
    {
        KglTest::SetUp();
        Control::addControlClass(&FaceControl::getClassID, &FaceControl::createControl);
        // The same factory under a second name: old records name their control class
        // "Plugins:selector.dll", which is looked up as "selector.dll".
        Control::addControlClass("selector.dll", &FaceControl::createControl);
        Picture strip;
        fill(strip, 8, 6, 0xFFFF0000);
        strip.fillArea(0, 2, 8, 2, 0xFF00FF00);
        strip.fillArea(0, 4, 8, 2, 0xFF0000FF);
        addPicture(10, strip);
        Picture nine;
        fill(nine, 9, 9, 0xFF808080);
        nine.fillArea(0, 0, 3, 3, 0xFF000001);
        nine.fillArea(6, 6, 3, 3, 0xFF000004);
        addPicture(12, nine);
        Picture glyphs;
        fill(glyphs, 256 * 4, 12, 0);
        // Each glyph's colour is its own character code, so one pixel tells which character was
        // drawn: "A" shows as 0xFF000041.
        for (int n = 0; n < 256; ++n)
            glyphs.fillArea(n * 4, 0, 4, 12, 0xFF000000u | static_cast<uint32_t>(n));
        addPicture(30, glyphs);
        // The picture list gives the layout of each picture. The 3 for picture 10 cuts its 6 rows
        // into frames 2 high; the 3s for picture 12 fit its 3x3 corners.
        add("PM  ", 1,
            Bytes()
                .u32(3)
                .s32(2)
                .u32(10)
                .properties(false, 1, 3, 0, 0, 0, 0, 0)
                .u32(12)
                .properties(false, 1, 1, 3, 3, 3, 3, 3)
                .str());
        add("FM  ", 1, Bytes().u32(3).s32(2).u32(1).u32(0).u32(2).u32(0).str());
        add("FNT ", 1, Bytes().u32(1).u32(0).ref(30).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        // Font 2 refers to no picture and no font file. The test that draws with it sets the
        // height and file 20 on the loaded font.
        add("FNT ", 2, Bytes().u32(1).u32(2).ref(0).ref(0).ref(0).u32(0xFFFFFFFF).u32(0xFF000000).str());
        // Without the DejaVu font on the machine these bytes are empty, and the test that needs
        // them skips itself.
        add("TTFd", 20, dejaVuBytes());
    }
    // Control classes and the default ORB mode are static and would carry over into the next test.
    // Forms local to a test body are already destroyed here, so they could still give their
    // pictures and fonts back to the manager.
    void TearDown() override
    {
        m_resources.deInit();
        Control::unregisterAllControlClasses();
        Form::s_eDefaultORBMode = Form::eORBNone;
        KglTest::TearDown();
    }
    // Returns void because ASSERT_TRUE needs that. A failed assert leaves only this function, and
    // the calling test runs on.
    void start()
    {
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
    }
    // The resource manager has to be set before create(), which reads the record through it. A
    // failed create is reported, but the form is still returned, so callers need no null check.
    std::unique_ptr<Form> build(uint32_t id)
    {
        auto form = std::make_unique<Form>();
        form->setResourceManager(&m_resources);
        EXPECT_TRUE(form->create(id));
        return form;
    }
    // The cast is not checked, so the id must belong to a FaceControl. An unknown id gives null.
    FaceControl* face(Form& form, uint32_t id) { return static_cast<FaceControl*>(form.getControl(id)); }
    // Gives 0 both for a picture without an entry and for one whose holders have all let go.
    uint32_t pictureCount(uint32_t id)
    {
        const auto* entry = m_resources.getPictureManager()->findEntry(id);
        return entry != nullptr ? entry->getRefCount() : 0;
    }
    uint32_t fontCount(uint32_t id)
    {
        const auto* entry = m_resources.getFontManager()->findEntry(id);
        return entry != nullptr ? entry->getRefCount() : 0;
    }

    QV::KGL::ResourceManager m_resources;
};

// The main form: 120x80, grey background; a red panel with text "\x41\x42" in font 1 at (10,10)-(50,30);
// the middle frame of picture 10 drawn stretched... (frame 0 of a face control): picture panel at
// (60,10); a nine-piece panel (70,40)-(110,70); a hidden blue control at (10,50)-(30,70).
Bytes mainFormBytes()
{
    Bytes b;
    // Form record version 5: panel, size 120x80, a flag byte, then the number of controls. The
    // flag 0 means that no minimum size follows. The 4 has to match the entries appended below.
    b.u32(5).panel(1, 0xFF404040, 0).s32(120).s32(80).u8(0).s32(4);
    // After the rectangle come layer, draw mode (1 colour, 2 picture, 3 nine-piece), colour,
    // picture id, font id and text.
    faceEntry(b, 1, Rect(10, 10, 50, 30), 3, 1, 0xFFFF0000, 0, 1, "AB");
    faceEntry(b, 2, Rect(60, 10, 68, 12), 3, 2, 0, 10);
    faceEntry(b, 3, Rect(70, 40, 110, 70), 3, 3, 0, 12);
    faceEntry(b, 4, Rect(10, 50, 30, 70), 3, 1, 0xFF0000FF);
    return b;
}

std::string mainForm()
{
    return mainFormBytes().str();
}

TEST_F(FormTest, FormFromContainerDrawsBackgroundPanelsTextAndControls)
{
    add("FRM ", 100, mainForm());
    start();
    auto form = build(100);
    ASSERT_EQ(form->getControls().size(), 4u);
    // Hidden before the first draw, so its blue must not show up anywhere.
    form->setControlVisible(4, false);
    Picture target;
    fill(target, 120, 80, 0);
    redraw(*form, target);
    EXPECT_EQ(target.getPixel(0, 0), 0xFF404040u);   // background
    EXPECT_EQ(target.getPixel(49, 29), 0xFFFF0000u); // colour panel
    EXPECT_EQ(target.getPixel(10, 10), 0xFF000041u); // text "A" at the panel's corner
    // Glyphs are 4x12, so "B" fills x 14 to 17 and y 10 to 21, and (17,21) is its last pixel. At x
    // 18 the panel's red returns.
    EXPECT_EQ(target.getPixel(17, 21), 0xFF000042u); // "B"
    EXPECT_EQ(target.getPixel(18, 10), 0xFFFF0000u); // after the text
    EXPECT_EQ(target.getPixel(60, 10), 0xFFFF0000u); // picture frame 0
    // Right and bottom edges are exclusive: the panel (60,10)-(68,12) ends at x 67.
    EXPECT_EQ(target.getPixel(68, 10), 0xFF404040u);
    EXPECT_EQ(target.getPixel(70, 40), 0xFF000001u); // nine-piece corners and stretched middle
    EXPECT_EQ(target.getPixel(109, 69), 0xFF000004u);
    EXPECT_EQ(target.getPixel(90, 55), 0xFF808080u);
    EXPECT_EQ(target.getPixel(15, 55), 0xFF404040u); // hidden control: background only
    // Only the changed control is drawn again.
    fill(target, 120, 80, 0);
    face(*form, 1)->m_face.setColor(0xFF00FF00);
    face(*form, 1)->invalidate(0);
    redraw(*form, target);
    EXPECT_EQ(target.getPixel(49, 29), 0xFF00FF00u);
    // The target was blanked to 0 before this redraw, so 0 here proves that the background was not
    // painted again.
    EXPECT_EQ(target.getPixel(0, 0), 0u);
    // Each picture and font is held once per holder and given back with the form.
    EXPECT_EQ(pictureCount(10), 1u);
    EXPECT_EQ(fontCount(1), 1u);
    // Destroying the form has to release what its controls hold. Picture 30 is held through font
    // 1, so it can reach 0 only when the font lets go as well.
    form.reset();
    EXPECT_EQ(pictureCount(10), 0u);
    EXPECT_EQ(pictureCount(12), 0u);
    EXPECT_EQ(fontCount(1), 0u);
    EXPECT_EQ(pictureCount(30), 0u);
}

TEST_F(FormTest, TrueTypeFormSnapshot)
{
    if (dejaVuBytes().empty())
        GTEST_SKIP() << "no DejaVu font installed";
    Bytes b;
    b.u32(5).panel(1, 0xFF202830, 0).s32(240).s32(60).u8(0).s32(2);
    // The text mixes plain ASCII with a three-byte and a two-byte UTF-8 character, so decoding is
    // exercised along with drawing.
    faceEntry(b, 1, Rect(8, 8, 232, 30), 3, 1, 0xFFE0E0E0, 0, 2,
              "Deck A \xE2\x80\x93 caf\xC3\xA9 128.00 BPM");
    faceEntry(b, 2, Rect(8, 34, 232, 52), 3, 1, 0x00000000, 0, 2, "Disqora");
    add("FRM ", 101, b.str());
    start();
    // The test takes its own hold on font 2 and changes it before the form is built. The form then
    // draws with the same loaded font, so height, file and colour apply to it.
    QV::KGL::Font* font = m_resources.getFontManager()->allocResource(2, false);
    ASSERT_NE(font, nullptr);
    font->setFontHeight(14);
    font->setFontResourceID(20);
    font->m_uTextColor = 0xFF102030;
    auto form = build(101);
    Picture target;
    fill(target, 240, 60, 0);
    redraw(*form, target);
    // Somewhere on the first line the text colour shows at full coverage, and its alpha stays opaque.
    bool dark = false;
    for (int y = 8; y < 30; ++y)
        for (int x = 8; x < 232; ++x)
        {
            // Only pixels fully covered by a glyph have exactly the text colour; edge pixels are
            // mixed with the panel behind them.
            dark = dark || target.getPixel(x, y) == 0xFF102030u;
            EXPECT_EQ(target.getPixel(x, y) >> 24, 0xFFu);
        }
    EXPECT_TRUE(dark);
    // Set the variable to a file path to keep the picture for viewing. It has no effect on the
    // test's result.
    if (const char* path = std::getenv("DISQORA_KGL_SNAPSHOT"))
    {
        std::ofstream out(path, std::ios::binary);
        // Binary PPM header: width, height and highest channel value, followed by three bytes per
        // pixel.
        out << "P6\n240 60\n255\n";
        for (int i = 0; i < 240 * 60; ++i)
        {
            const uint32_t p = target.getPixels()[i];
            // Pixels are 0xAARRGGBB. The casts keep the low 8 bits after each shift, giving red,
            // green and blue; alpha is dropped.
            out.put(static_cast<char>(p >> 16)).put(static_cast<char>(p >> 8)).put(static_cast<char>(p));
        }
    }
    // The form goes first, since its controls still use the font that the test releases next.
    form.reset();
    m_resources.getFontManager()->releaseResource(2);
}

TEST_F(FormTest, DamagedFormRecordsFailCreateAndNeverCrash)
{
    const std::string record = mainForm();
    // Stores each proper prefix of a good record, from 0 bytes up to one byte short, under id 1000
    // plus its length.
    for (size_t cut = 0; cut < record.size(); ++cut)
        add("FRM ", static_cast<uint32_t>(1000 + cut), record.substr(0, cut));
    // Claims 0x7FFFFFFF controls and holds none, so the reader must fail at the end of the data
    // and not trust the count for its memory.
    add("FRM ", 999, Bytes().u32(5).panel(1, 0, 0).s32(10).s32(10).u8(0).s32(0x7FFFFFFF).str());
    Bytes unknown;
    // A well-formed start that names a control class nobody registered.
    unknown.u32(4).panel(1, 0, 0).s32(10).s32(10).s32(1).u32(1).u32(7).str("Nope").str("");
    add("FRM ", 998, unknown.str());
    start();
    Form form;
    form.setResourceManager(&m_resources);
    // The full length was left out of the loop above, so this id has no record at all.
    ASSERT_TRUE(form.create(1000 + static_cast<uint32_t>(record.size()) - 0) == false); // not stored
    // One form object goes through all the failures, so each failed create must leave it empty and
    // ready for the next try. The range starts at 998 to take in the two special records.
    for (uint32_t id = 998; id < 1000 + record.size(); ++id)
    {
        EXPECT_FALSE(form.create(id)) << id;
        EXPECT_TRUE(form.getControls().empty());
        EXPECT_FALSE(form.isInitialized());
        EXPECT_EQ(form.getID(), Form::kNoID);
    }
    // Some prefixes break off after a picture or font was already named; whatever was taken by
    // then must have been given back.
    EXPECT_EQ(pictureCount(10), 0u);
    EXPECT_EQ(fontCount(1), 0u);
}

TEST_F(FormTest, RandomlyDamagedFormRecordsBuildOrFailButNeverCrash)
{
    const Bytes good = mainFormBytes();
    // A fixed seed makes mt19937 give the same sequence on each run, so a failing case can be
    // repeated.
    std::mt19937 random(38);
    const uint32_t kCases = 600;
    for (uint32_t n = 0; n < kCases; ++n)
    {
        std::string record = good.str();
        // One to four bytes are overwritten. A new byte may equal the old one, so a record can
        // also stay as it was.
        const int changes = 1 + static_cast<int>(random() % 4);
        for (int k = 0; k < changes; ++k)
        {
            record[random() % record.size()] = static_cast<char>(random());
        }
        add("FRM ", 5000 + n, record);
    }
    start();
    Picture target;
    fill(target, 160, 120, 0);
    for (uint32_t n = 0; n < kCases; ++n)
    {
        Form form;
        form.setResourceManager(&m_resources);
        // Both outcomes are accepted. A form that builds is drawn as well, because a damaged value
        // may only matter once it is used for drawing. The form lives for one round, so its holds
        // are returned before the next record.
        if (form.create(5000 + n))
            redraw(form, target);
        else
            EXPECT_TRUE(form.getControls().empty());
    }
    EXPECT_EQ(pictureCount(10), 0u);
    EXPECT_EQ(pictureCount(12), 0u);
    EXPECT_EQ(fontCount(1), 0u);
}

TEST_F(FormTest, EveryFormRecordVersionReadsAndTheNewOnesWriteBack)
{
    // A control entry as form versions 4 and 5 store it: id 5, class name, custom class name, then
    // the control's own record and its panel.
    Bytes controlV6;
    controlV6.u32(1).u32(5).str("Face").str("Custom");
    control6(controlV6, 1, 2, 30, 40, false, 0x12, 9);
    textPanel(controlV6, 1, 0xFF00FF00, 0, 0, "x");
    const std::string entryNew = controlV6.str();
    Bytes old3;
    // The entry layout of form versions 0 to 3: id 6, rectangle (1,2)-(30,40), layer 3, then a
    // control record that carries the class name itself. The part up to the colon is dropped when
    // it is read.
    old3.u32(6).s32(1).s32(2).s32(30).s32(40).u32(3).shortStr("Plugins:selector.dll").u32(0).u32(1).u32(0);
    textPanel(old3, 1, 0xFF00FF00, 0, 0, "y");
    struct Case
    {
        uint32_t version;
        std::string record;
        Point size;
    };
    // What each version adds decides the expected size. Versions 0 and 2 store none, so the form
    // keeps its default of 300x200. Version 1 names picture 10 in place of a panel and takes the
    // size of one frame, 8x2. From version 3 on the size is stored. Version 5 adds the flag byte,
    // and with a 1 two more numbers, here 20 and 30.
    const Case cases[] = {
        {0, Bytes().u32(0).panel(1, 0xFF111111, 0).s32(1).raw(old3.str()).str(), Point(300, 200)},
        {1, Bytes().u32(1).u32(10).s32(1).raw(old3.str()).str(), Point(8, 2)},
        {2, Bytes().u32(2).panel(1, 0xFF111111, 0).s32(1).raw(old3.str()).str(), Point(300, 200)},
        {3, Bytes().u32(3).panel(1, 0xFF111111, 0).s32(50).s32(60).s32(1).raw(old3.str()).str(),
         Point(50, 60)},
        {4, Bytes().u32(4).panel(1, 0xFF111111, 0).s32(50).s32(60).s32(1).raw(entryNew).str(), Point(50, 60)},
        {5,
         Bytes()
             .u32(5)
             .panel(1, 0xFF111111, 0)
             .s32(50)
             .s32(60)
             .u8(1)
             .s32(20)
             .s32(30)
             .s32(1)
             .raw(entryNew)
             .str(),
         Point(50, 60)},
        {5, Bytes().u32(5).panel(1, 0xFF111111, 0).s32(50).s32(60).u8(0).s32(1).raw(entryNew).str(),
         Point(50, 60)},
    };
    uint32_t id = 200;
    for (const Case& c : cases)
        add("FRM ", id++, c.record);
    start();
    // Ids run in the order of the cases, so restarting at 200 pairs each case with the record
    // stored for it.
    id = 200;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.version);
        auto form = build(id++);
        EXPECT_EQ(form->getSize(), c.size);
        ASSERT_EQ(form->getControls().size(), 1u);
        Control* control = form->getControls()[0];
        EXPECT_EQ(control->getID(), c.version >= 4 ? 5u : 6u);
        EXPECT_EQ(control->getRect(), Rect(1, 2, 30, 40));
        if (c.version >= 4)
        {
            EXPECT_EQ(control->getObjectClassID(), "Face");
            EXPECT_EQ(control->getCustomClassName(), "Custom");
            // Reading keeps 9 as it stands, while setFormLayer() turns 200 into 6. Keeping it is
            // what lets the record be written back unchanged.
            EXPECT_EQ(control->getFormLayer(), 9u); // stored as read
            EXPECT_EQ(control->getAnchors(), 0x12u);
            // The write version is global and picks the layout: 3.0.4 writes form version 4, the
            // newest writes version 5. It is put back after the compare for the tests that follow.
            QV::KGL::Lib::setWriteVersion(c.version == 4 ? QV::KGL::Lib::eWriteVersion_3_0_4
                                                         : QV::KGL::Lib::eWriteVersionNewest);
            WriteStream out;
            ASSERT_TRUE(form->write(out.get()));
            // Byte for byte the same as what was read, so no field may be lost or normalised on
            // the way.
            EXPECT_EQ(out.bytes(), c.record);
            QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
        }
        else
        {
            EXPECT_EQ(control->getObjectClassID(), "selector.dll");
            EXPECT_EQ(control->getFormLayer(), 3u);
        }
    }
}

TEST_F(FormTest, OldControlRecordVersionsRead)
{
    start();
    struct Case
    {
        std::string record;
        bool transparent;
        uint32_t anchors;
    };
    // Versions 0 to 2 give a transparent control although all their numbers are 0. From version 3
    // on the record decides: zeros read as opaque, the 1 in version 4 as transparent. Version 5
    // adds the anchors, here 0x21.
    const Case cases[] = {
        {Bytes().u32(0).shortStr("a").u32(0).str(), true, 0},
        {Bytes().u32(1).shortStr("a").u32(0).str(), true, 0},
        {Bytes().u32(2).shortStr("a").u32(0).u32(0).str(), true, 0},
        {Bytes().u32(3).shortStr("a").u32(0).u32(0).u32(0).str(), false, 0},
        {Bytes().u32(4).shortStr("a").u32(0).u32(1).str(), true, 0},
        {Bytes().u32(5).shortStr("a").u32(0).u32(0).u32(0x21).str(), false, 0x21},
    };
    for (const Case& c : cases)
    {
        Control control;
        ReadStream in(c.record);
        ASSERT_TRUE(control.read(in.get()));
        EXPECT_EQ(control.isTransparent(), c.transparent);
        EXPECT_EQ(control.getAnchors(), c.anchors);
        // Nothing may be left over: a reader that takes too few bytes would put the next control
        // of a form out of step.
        EXPECT_EQ(QV::KGL::DETAIL::remainingBytes(in.get()), 0u);
    }
}

TEST_F(FormTest, MouseRoutingSkipsHiddenControlsAndTracksEnterAndLeave)
{
    Bytes b;
    b.u32(5).panel(1, 0xFF404040, 0).s32(100).s32(100).u8(0).s32(3);
    faceEntry(b, 1, Rect(0, 0, 50, 50), 3, 1, 0xFFFF0000);
    faceEntry(b, 2, Rect(50, 0, 100, 50), 3, 1, 0xFFFF0000);
    faceEntry(b, 3, Rect(0, 0, 50, 50), 4, 1, 0xFFFF0000); // covers 1, hidden below
    add("FRM ", 100, b.str());
    start();
    auto form = build(100);
    std::vector<std::string> log;
    // A static pointer to a local vector, so it has to be cleared before the vector goes out of
    // scope.
    FaceControl::s_pLog = &log;
    form->setControlVisible(3, false);
    QV::UIA::MouseButtonEventData click;
    click.m_iX = 10;
    click.m_iY = 10;
    form->sendEvent(QV::UIA::kEventMouseButton, &click);
    EXPECT_TRUE(face(*form, 3)->m_events.empty());
    QV::UIA::MouseMoveEventData move;
    move.m_iX = 60;
    move.m_iY = 10;
    form->sendEvent(QV::UIA::kEventMouseMove, &move);
    FaceControl::s_pLog = nullptr;
    // The click reaches control 1, which then gets its enter event (1003), as the mouse was not
    // over it before. The move to x 60 reaches control 2 first, and only then does control 1 get
    // its leave (1004) and control 2 its enter.
    const std::vector<std::string> expected = {"1:1000", "1:1003", "2:1001", "1:1004", "2:1003"};
    EXPECT_EQ(log, expected);
    // A disabled control gets no mouse events; commands reach every visible control.
    form->setControlEnable(2, false);
    face(*form, 2)->m_events.clear();
    form->sendEvent(QV::UIA::kEventMouseMove, &move);
    EXPECT_TRUE(face(*form, 2)->m_events.empty());
    face(*form, 1)->m_bHandles = true;
    // Control 1 handles the command, yet control 2 gets it as well, even though it is disabled.
    // Only the hidden control 3 is left out.
    EXPECT_TRUE(form->sendEvent(1200, nullptr));
    EXPECT_EQ(face(*form, 2)->m_events.back(), 1200u);
    EXPECT_TRUE(face(*form, 3)->m_events.empty());
    // Keys stop at the first control that handles them, from the top down.
    face(*form, 1)->m_events.clear();
    EXPECT_TRUE(form->sendEvent(QV::UIA::kEventKeyDown, nullptr));
    EXPECT_EQ(face(*form, 1)->m_events.size(), 1u);
}

// A control that removes another control (or itself) while it handles an event.
class RemovingControl : public FaceControl
{
public:
    // The event is recorded before the removal. When the victim is the control itself it may be
    // gone after removeControl(), so nothing of it is touched past that call.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        FaceControl::onEvent(id, data);
        if (id == 1200 && getForm() != nullptr)
            getForm()->removeControl(m_uVictim);
        return false;
    }
    uint32_t m_uVictim = 0;
};

TEST_F(FormTest, ControlOrderLookupsAndRemovalDuringDelivery)
{
    start();
    Form form;
    form.setResourceManager(&m_resources);
    form.init();
    // Layer and id are set before the control is added, so it is sorted in at its final place. The
    // form takes the control over; the returned pointer is good only as long as the form keeps it.
    auto add = [&](uint32_t id, uint32_t layer)
    {
        auto* control = new RemovingControl();
        control->setID(id);
        control->setFormLayer(layer);
        control->setPosition(Rect(0, 0, 10, 10));
        form.addControl(control);
        return control;
    };
    RemovingControl* a = add(5, 2);
    RemovingControl* b = add(6, 1);
    RemovingControl* c = add(5, 4);
    // Controls are kept from bottom to top by layer: b on 1, a on 2, c on 4.
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b, a, c}));
    // Both a and c have id 5. The lookup searches from the top and finds c, while removeControl()
    // below takes the lowest match.
    EXPECT_EQ(form.getControl(5), c);
    EXPECT_EQ(form.getControl(77), nullptr);
    // A control that changes its layer goes on top of those already there, so c lands above a on
    // layer 2.
    c->setFormLayer(2);
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b, a, c}));
    form.frontControl(a);
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b, c, a}));
    // Fronting works inside a layer only: b is alone on layer 1 and stays below the others.
    form.frontControl(b);
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b, c, a}));
    // The top control removes the lowest id-5 control, c, the next one down: the walk ends there.
    a->m_uVictim = 5;
    form.sendEvent(1200, nullptr);
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b, a}));
    EXPECT_TRUE(b->m_events.empty());
    // A control that removes itself: the walk resumes with the control below it.
    form.sendEvent(1200, nullptr);
    EXPECT_EQ(form.getControls(), (std::vector<Control*>{b}));
    EXPECT_EQ(b->m_events, (std::vector<uint32_t>{1200}));
    // Detaching hands the control back to the caller, who has to delete it.
    Control* detached = form.detachControl(6);
    EXPECT_EQ(detached, b);
    EXPECT_EQ(detached->getForm(), nullptr);
    delete detached;
}

TEST_F(FormTest, ResizableFormLaysOutByAnchors)
{
    start();
    Form form;
    form.resize(Point(301, 100));
    form.setResizable(true, Point(200, 100));
    auto* centred = new FaceControl();
    centred->setAnchors(0x03);
    centred->setPosition(Rect(10, 10, 20, 20));
    auto* stretched = new FaceControl();
    stretched->setAnchors(0x12);
    stretched->setPosition(Rect(10, 10, 20, 20));
    form.addControl(centred);
    form.addControl(stretched);
    form.resize(Point(400, 150));
    // The odd width 301 matters. Each half is rounded by itself, 400 / 2 - 301 / 2 = 50, so x goes
    // from 10 to 60; halving the difference of 99 would give 49.
    EXPECT_EQ(centred->getRect(), Rect(60, 10, 70, 20));     // 200 - 150
    // The width grows by 99, so both sides move from 10 and 20 to 109 and 119. The height grows by
    // 50, so only the bottom moves, from 20 to 70.
    EXPECT_EQ(stretched->getRect(), Rect(109, 10, 119, 70)); // far edge across, stretched down
    form.resize(Point(150, 150));
    // The width of 150 is raised to the minimum of 200, while 150 is above the minimum height and
    // stays.
    EXPECT_EQ(form.getSize(), Point(200, 150));
}

TEST_F(FormTest, TimerListenersFireEveryPeriodPlusOneTicks)
{
    start();
    Form form;
    form.init();
    auto* control = new FaceControl();
    form.addControl(control);
    // Timer 1 with period 2: two ticks pass and the third fires, hence 3, 6 and 9.
    control->setTimer(1, 2);
    std::vector<int> fired;
    for (int tick = 1; tick <= 9; ++tick)
    {
        const size_t before = control->m_events.size();
        form.sendEvent(2, nullptr);
        // Any new entry counts as a firing. This works because the form does not pass the tick
        // itself on to the control.
        if (control->m_events.size() > before)
            fired.push_back(tick);
    }
    EXPECT_EQ(fired, (std::vector<int>{3, 6, 9}));
    control->deleteTimer(1);
    const size_t before = control->m_events.size();
    for (int tick = 0; tick < 5; ++tick)
        form.sendEvent(2, nullptr);
    EXPECT_EQ(control->m_events.size(), before);
}

class Listener : public QV::KGL::ControlListener
{
public:
    explicit Listener(bool handles) : m_bHandles(handles) {}
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData*) override
    {
        m_events.push_back(eventID);
        return m_bHandles;
    }
    bool m_bHandles;
    std::vector<uint32_t> m_events;
};

TEST_F(FormTest, ControlListenersEditsLayersAndAspects)
{
    FaceControl control;
    Listener first(false), second(true), third(false);
    control.addEventListener(&first);
    control.addEventListener(&second);
    control.addEventListener(&third);
    // With true, delivery stops at the first listener that handles the event, so the third hears
    // nothing. With false all of them hear it, and the result is still true because the second
    // handled it.
    EXPECT_TRUE(control.notifyListeners(QV::KGL::kControlEventValueChanged, nullptr, true));
    EXPECT_TRUE(third.m_events.empty());
    EXPECT_TRUE(control.notifyListeners(QV::KGL::kControlEventValueChanged, nullptr, false));
    EXPECT_EQ(third.m_events.size(), 1u);
    third.m_events.clear();
    // Edits nest. Two starts report a single start event, and the first end only brings the depth
    // from 2 to 1, so nothing more is heard.
    control.startEdit(0, nullptr);
    control.startEdit(0, nullptr);
    control.endEdit(0, nullptr);
    EXPECT_EQ(third.m_events, (std::vector<uint32_t>{QV::KGL::kControlEventEditStarted}));
    control.endEdit(0, nullptr);
    // The depth is already 0 here, so this surplus end must not report a second end event.
    control.endEdit(0, nullptr);
    EXPECT_EQ(third.m_events.back(), QV::KGL::kControlEventEditEnded);
    EXPECT_EQ(third.m_events.size(), 2u);
    control.setFormLayer(7);
    EXPECT_EQ(control.getFormLayer(), 7u);
    control.setFormLayer(200);
    // A layer as high as 200 is not stored but replaced by 6, although 7 is accepted just above.
    EXPECT_EQ(control.getFormLayer(), 6u);
    control.invalidate(0);
    EXPECT_EQ(control.getAndClearInvalidAspects(), 0xFFFFu);
    // invalidate(0) stands for the default aspects. The default is static, so it is set back to
    // 0xFFFF a few lines below.
    Control::setDefaultInvalidAspects(4);
    control.invalidate(0);
    EXPECT_EQ(control.getAndClearInvalidAspects(), 4u);
    Control::setDefaultInvalidAspects(0xFFFF);
    EXPECT_FALSE(control.getSupportsAutomationID(-1));
    // Class names are matched with their case: "Face" is registered, "face" is not.
    EXPECT_EQ(Control::createObject("face"), nullptr);
}

TEST_F(FormTest, CachedOpaqueRegionsSkipCoveredControlsAndBackground)
{
    // Set before the form is built, so that the new form starts out in this mode. TearDown resets
    // it.
    Form::s_eDefaultORBMode = Form::eORBCached;
    Bytes b;
    b.u32(5).panel(1, 0xFF404040, 0).s32(100).s32(100).u8(0).s32(3);
    faceEntry(b, 1, Rect(10, 10, 30, 30), 2, 1, 0xFFFF0000);
    faceEntry(b, 2, Rect(0, 0, 40, 40), 4, 1, 0xFF00FF00);
    faceEntry(b, 3, Rect(50, 50, 60, 60), 7, 1, 0xFF0000FF);
    add("FRM ", 100, b.str());
    start();
    auto form = build(100);
    Picture target;
    fill(target, 100, 100, 0);
    QV::GP::Region region;
    ASSERT_TRUE(form->getInvalidRegion(region, 0));
    // The first call took the invalid region away. A second one may say false or hand back an
    // empty region; both mean that nothing is left.
    EXPECT_FALSE(form->getInvalidRegion(region, 0) && !region.isEmpty());
    QV::GP::Region covered(Rect(0, 0, 40, 40));
    face(*form, 2)->m_events.clear();
    // Drawing the covered square alone: the layer-2 control and the background stay untouched.
    target.clear(0x12345678);
    form->onDraw(target, covered);
    EXPECT_EQ(target.getPixel(20, 20), 0xFF00FF00u);
    // With the cover cached, a control that draws nothing shows that nothing under it was drawn.
    face(*form, 2)->m_face.setDrawMode(QV::KGL::eDrawModeNone);
    target.clear(0x12345678);
    QV::GP::Region twoParts;
    QV::GP::Region::add(twoParts, covered, QV::GP::Region(Rect(44, 44, 50, 50)));
    form->onDraw(target, twoParts);
    EXPECT_EQ(target.getPixel(20, 20), 0x12345678u);
    // (45,45) lies outside the cover, so the background has to be drawn there in the same call.
    EXPECT_EQ(target.getPixel(45, 45), 0xFF404040u);
    face(*form, 2)->m_face.setDrawMode(QV::KGL::eDrawModeColor);
    // A layer 7 control covers nothing.
    QV::GP::Region opaque;
    ASSERT_FALSE(form->isTransparent());
    // A half-transparent background no longer makes the whole form opaque, so the region now comes
    // from the controls alone: the square of control 2 is in it.
    form->setBackgroundColor(0x80404040);
    EXPECT_TRUE(form->getOpaqueRegion(opaque));
    EXPECT_EQ(opaque.testRect(Rect(50, 50, 60, 60)), QV::GP::Region::eOutside);
    EXPECT_EQ(opaque.testRect(Rect(0, 0, 40, 40)), QV::GP::Region::eInside);
}

TEST_F(FormTest, FormWithoutResourceAndEmptyRegions)
{
    start();
    Form form;
    form.setResourceManager(&m_resources);
    EXPECT_FALSE(form.create(4242));
    EXPECT_EQ(form.getID(), Form::kNoID);
    // A rectangle of no width; it must not disturb the region read next.
    form.invalidateRect(Rect(5, 5, 5, 9));
    QV::GP::Region region;
    EXPECT_TRUE(form.getInvalidRegion(region, 0)); // everything starts invalid
    // 300x200 is the size of a form that loaded no record.
    EXPECT_EQ(region.getBounds(), Rect(0, 0, 300, 200));
    EXPECT_FALSE(form.getInvalidRegion(region, 0));
    form.resize(Point(0, 50));
    form.init();
    QV::GP::Region opaque;
    // For a form of no width the call still succeeds, but it delivers an empty region.
    EXPECT_TRUE(form.getOpaqueRegion(opaque));
    EXPECT_TRUE(opaque.isEmpty());
}

TEST_F(FormTest, ContainerHearsOfCaptureSelectionAndAutomation)
{
    start();
    // Declared before the form, so it outlives the form that points to it.
    ContainerDouble container;
    Form form;
    form.setFormContainer(&container);
    form.init();
    auto* a = new FaceControl();
    a->setID(1);
    a->setPosition(Rect(0, 0, 10, 10));
    auto* b = new FaceControl();
    b->setID(2);
    form.addControl(a);
    form.addControl(b);
    a->setMouseCapture();
    EXPECT_EQ(container.m_iCaptures, 1);
    // While captured, the capture control alone receives mouse events, wherever they are.
    QV::UIA::MouseMoveEventData far;
    // x 500 is far outside the 10x10 control, so only the capture can bring the move to it.
    far.m_iX = 500;
    form.sendEvent(QV::UIA::kEventMouseMove, &far);
    EXPECT_EQ(a->m_events.back(), static_cast<uint32_t>(QV::UIA::kEventMouseMove));
    form.removeControl(1);
    // Removing the control that holds the capture gives it back through the container.
    EXPECT_EQ(container.m_iReleases, 1);
    b->setMouseCapture();
    form.removeAllControls();
    EXPECT_EQ(container.m_iReleases, 1); // cleared without telling the container
    // Automation questions pass into controls that hold forms.
    FaceControl inner;
    auto* holder = new HolderControl();
    holder->setPosition(Rect(0, 0, 50, 50));
    holder->m_container.m_pInner = &inner;
    holder->m_container.m_iInnerAutomationID = 12;
    form.addControl(holder);
    int id = -1;
    // The holder covers the point but passes the question on to the form it holds. Both the
    // control and its id, 12, come from inside.
    EXPECT_EQ(form.getAutomationControlUnderPoint(Point(5, 5), id), &inner);
    EXPECT_EQ(id, 12);
    EXPECT_EQ(form.getControlWithAutomationID(12), &inner);
    EXPECT_EQ(form.getControlWithAutomationID(-1), nullptr);
    auto* automated = new FaceControl();
    automated->setPosition(Rect(0, 0, 50, 50));
    automated->setAutomationID(3);
    form.addControl(automated);
    // This control covers the same area and was added later, so it lies above the holder and
    // answers first.
    EXPECT_EQ(form.getAutomationControlUnderPoint(Point(5, 5), id), automated);
    EXPECT_EQ(id, 3);
    form.setFormContainer(nullptr);
}

TEST_F(FormTest, SelectionBroadcastsHintsAndReflectedEvents)
{
    start();
    class Selectable : public FaceControl
    {
    public:
        Selectable() { setSelectable(true); }
    };
    Form form;
    form.init();
    auto* a = new Selectable();
    auto* plain = new FaceControl();
    form.addControl(a);
    form.addControl(plain);
    Listener listener(false);
    a->addEventListener(&listener);
    QV::KGL::SelectionEventData selection;
    selection.m_pSelected = a;
    // The qualified call runs the base class handler directly, past the override in FaceControl.
    // Each control compares the announced selection with itself.
    EXPECT_TRUE(a->Control::onEvent(QV::KGL::kEventSelectionBroadcast, &selection));
    EXPECT_TRUE(a->isSelected());
    EXPECT_EQ(listener.m_events, (std::vector<uint32_t>{QV::KGL::kControlEventSelectionChanged}));
    EXPECT_TRUE(a->Control::onEvent(QV::KGL::kEventSelectionBroadcast, &selection)); // unchanged: no event
    EXPECT_EQ(listener.m_events.size(), 1u);
    // An unselectable control accepts the broadcast but does not become selected.
    EXPECT_TRUE(plain->Control::onEvent(QV::KGL::kEventSelectionBroadcast, &selection));
    EXPECT_FALSE(plain->isSelected());
    plain->setSelected(true);
    EXPECT_FALSE(plain->isSelected());
    QV::UIA::KeyDownEventData key;
    // The result is the listener's answer, false here, though the listener did hear the event.
    EXPECT_FALSE(a->reflectEvent(QV::UIA::kEventKeyDown, &key));
    EXPECT_EQ(listener.m_events.back(), QV::KGL::kControlEventUIEvent);
    // Drag requests and hint requests go by position to visible, enabled controls.
    a->setPosition(Rect(0, 0, 10, 10));
    a->m_bHandles = true;
    QV::KGL::HintRequestEventData hint;
    hint.m_iX = 5;
    hint.m_iY = 5;
    // The point (5,5) hits a, which handles the request. The next two requests fail because x 50
    // misses it and because it is hidden.
    EXPECT_TRUE(form.sendEvent(QV::KGL::kEventHintRequest, &hint));
    hint.m_iX = 50;
    EXPECT_FALSE(form.sendEvent(QV::KGL::kEventHintRequest, &hint));
    a->setVisible(false);
    hint.m_iX = 5;
    EXPECT_FALSE(form.sendEvent(QV::KGL::kEventHintRequest, &hint));
}

TEST_F(FormTest, AutomationStatesDrawAsFramesOnlyWithACallback)
{
    start();
    FaceControl control;
    control.m_face.setDrawMode(QV::KGL::eDrawModeNone);
    control.setPosition(Rect(2, 2, 8, 8));
    control.setAutomationID(0);
    control.setAutomationState(0, static_cast<Control::eAutomationState>(2));
    Picture target;
    fill(target, 10, 10, 0xFF000000);
    const QV::GP::Region region(Rect(0, 0, 10, 10));
    static_cast<Control&>(control).onDraw(target, region);
    EXPECT_EQ(target.getPixel(2, 2), 0xFF000000u); // no callback installed
    // The callback is a static switch shared by all controls, so it is turned off again right
    // after the draw.
    Control::useDefaultAutomationDrawCallback(true);
    static_cast<Control&>(control).onDraw(target, region);
    Control::useDefaultAutomationDrawCallback(false);
    // Green at alpha 0x99 over black: 0xFF * 0x99 / 256 in the green channel.
    EXPECT_EQ(target.getPixel(2, 2) & 0xFFFFFFu, 0x009800u);
    EXPECT_EQ(target.getPixel(7, 7) & 0xFFFFFFu, 0x009800u);
    // (2,2) and (7,7) are the outermost pixels of the control's rectangle; this one lies inside
    // the frame and stays black.
    EXPECT_EQ(target.getPixel(4, 4), 0xFF000000u);
}

TEST(KglLibTest, VersionChecksAndRegistries)
{
    // This style runs the test binary anew for each EXPECT_EXIT, and the process that exits is the
    // child.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    QV::GP::Assertion::setSilent(true);
    QV::KGL::Lib::checkVersionAndFlavour(0x3040000, 69);
    // 0x10045 is 69 with one higher bit set. The whole number has to match, not just its low part,
    // or the process exits with code 1.
    EXPECT_EXIT(QV::KGL::Lib::checkVersionAndFlavour(0x3040000, 0x10045), ::testing::ExitedWithCode(1), "");
    EXPECT_EXIT(QV::KGL::Lib::checkVersionAndFlavour(0x3040001, 69), ::testing::ExitedWithCode(1), "");
    ASSERT_TRUE(QV::KGL::Lib::init(0x3040000, 69));
    Control::addControlClass(&FaceControl::getClassID, &FaceControl::createControl);
    Form::addFormClass("F", [] { return new Form(); });
    std::unique_ptr<Control> made(Control::createObject("Face"));
    EXPECT_NE(made, nullptr);
    QV::KGL::Lib::deInit();
    // deInit() has to empty both registries, so names known a moment ago no longer create
    // anything.
    EXPECT_EQ(Control::createObject("Face"), nullptr);
    EXPECT_EQ(Form::createObject("F"), nullptr);
}

TEST_F(FormTest, TooNewRecordsAreRefusedAndTheFormIsNotBuilt)
{
    Bytes newControl;
    // The control's record starts with version 7, one above the newest that the tests write, and
    // ends there.
    newControl.u32(5).panel(1, 0, 0).s32(10).s32(10).u8(0).s32(1).u32(1).u32(7).str("Face").str("").u32(7);
    // One step above the newest form version; apart from that number the layout is that of version
    // 5.
    add("FRM ", 300, Bytes().u32(6).panel(1, 0, 0).s32(10).s32(10).u8(0).s32(0).str());
    add("FRM ", 301, newControl.str());
    add("FRM ", 302,
        Bytes().u32(5).u32(2).u32(1).u32(0).ref(0).s32(10).s32(10).u8(0).s32(0).str()); // panel v2
    start();
    Form form;
    form.setResourceManager(&m_resources);
    for (uint32_t id : {300u, 301u, 302u})
    {
        EXPECT_FALSE(form.create(id)) << id;
        EXPECT_TRUE(form.getControls().empty());
    }
}

} // namespace

namespace
{
// A control that, as it is introduced to its form, adds a helper control of its own, as a list
// adds its in-place editor.
class AddsHelperOnInit : public QV::KGL::Control
{
public:
    // The helper's id is the control's own with bit 0x1000 set, so 1 gets 0x1001. Adding a helper
    // calls its onInit in turn. There the bit is already set, the lookup finds the helper itself,
    // and the chain ends.
    void onInit(QV::KGL::Form* form) override
    {
        QV::KGL::Control::onInit(form);
        ++m_iInits;
        if (form != nullptr && form->getControl(getID() | 0x1000u) == nullptr)
        {
            auto* helper = new AddsHelperOnInit;
            helper->setID(getID() | 0x1000u);
            form->addControl(helper);
        }
    }
    int m_iInits = 0;
};
} // namespace

TEST_F(FormTest, EveryControlIsIntroducedOnceWhenAnEarlierOneAddsControlsAsItIsIntroduced)
{
    QV::KGL::Form form;
    std::vector<AddsHelperOnInit*> controls;
    for (uint32_t id : {1u, 2u, 3u})
    {
        controls.push_back(new AddsHelperOnInit);
        controls.back()->setID(id);
        form.addControl(controls.back());
    }
    // The list of controls grows while init() goes through it. The three known from the start and
    // the three helpers must each be introduced exactly once, with none skipped or repeated.
    form.init();
    for (AddsHelperOnInit* control : controls)
    {
        EXPECT_EQ(control->m_iInits, 1) << control->getID();
        // dynamic_cast gives null both for a missing control and for one of another type, so the
        // next assert covers both.
        auto* helper = dynamic_cast<AddsHelperOnInit*>(form.getControl(control->getID() | 0x1000u));
        ASSERT_NE(helper, nullptr) << control->getID();
        EXPECT_EQ(helper->m_iInits, 1);
    }
    form.removeAllControls();
}
