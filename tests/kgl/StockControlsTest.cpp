// Switches, labels and level meters in a real form with pictures from a resource container.
#include "FormContainerSupport.h"
#include "FormTestSupport.h"
#include "KglTestSupport.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/LevelMonitorControl_KGL.h"
#include "kgl/src/Controls/SwitchControlEx_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Lib_KGL.h"
#include "kgl/src/ResourceManager_KGL.h"

#include "platform/process/Launch.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

using namespace kgltest;
using QV::GP::Point;
using QV::GP::Rect;
using QV::KGL::Control;
using QV::KGL::Form;
using QV::KGL::LabelControl;
using QV::KGL::LevelMonitorControl;
using QV::KGL::SwitchControl;
using QV::UIA::Picture;

namespace
{

// Records the value events of a control: "event:index".
class ValueListener : public QV::KGL::ControlListener
{
public:
    // The cast holds only for switches, whose value events carry a SwitchControlEventData; other
    // events are logged by id without touching the data. The number before the colon is the input
    // event behind the change, so "1000:1" is a mouse button event that reported index 1.
    bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData* data) override
    {
        if (eventID == QV::KGL::kControlEventValueChanged)
            m_events.push_back(std::to_string(data->m_uEventID) + ":" +
                               std::to_string(static_cast<QV::KGL::SwitchControlEventData*>(data)->m_uIndex));
        else
            m_events.push_back("edit" + std::to_string(eventID));
        return m_bHandles;
    }
    std::vector<std::string> m_events;
    // Returned from each event: false leaves the control to carry on by itself, true claims the
    // event for the listener.
    bool m_bHandles = false;
};

// Pictures: 40 a 10x70 strip of 7 frames (frame f is 0xFF0000(10+f)), 41 a 8x48 strip of 12
// frames (0xFF00(20+f)00), 42 a 40x24 strip of 2 frames (0xFF(30+f)0000).
class StockControlsTest : public KglTest
{
protected:
    // The order matters: the pictures and the two tables go into the container before commit, the
    // manager reads the committed container, and the form gets the manager before init. The frame
    // counts 7, 12 and 2 in the table must match the strips drawn above it, since the controls cut
    // a strip by them.
    void SetUp() override
    {
        KglTest::SetUp();
        addPicture(40, strip(10, 10, 7, [](int f) { return 0xFF000000u | uint32_t(10 + f); }));
        addPicture(41, strip(8, 4, 12, [](int f) { return 0xFF000000u | (uint32_t(20 + f) << 8); }));
        addPicture(42, strip(40, 12, 2, [](int f) { return 0xFF000000u | (uint32_t(30 + f) << 16); }));
        add("PM  ", 1,
            Bytes()
                .u32(3)
                .s32(3)
                .u32(40)
                .properties(false, 1, 7, 0, 0, 0, 0, 0)
                .u32(41)
                .properties(false, 1, 12, 0, 0, 0, 0, 0)
                .u32(42)
                .properties(false, 1, 2, 0, 0, 0, 0, 0)
                .str());
        add("FM  ", 1, Bytes().u32(3).s32(0).str());
        commit();
        ASSERT_TRUE(m_resources.init(1, 1));
        m_form.setResourceManager(&m_resources);
        m_form.resize(Point(200, 100));
        m_form.init();
        m_target.setSize(200, 100, true);
    }
    void TearDown() override
    {
        m_pForm.reset(); // its regions go before the region pool
        m_resources.deInit();
        KglTest::TearDown();
    }
    // Stacks the frames from top to bottom, each filled with the colour of its number, so one
    // pixel tells which frame was drawn. The pictures are static and the result is a reference to
    // one of them. Each lambda has its own type and therefore its own set of three; a picture is
    // overwritten on the third later call with the same lambda.
    template <class Colour> static Picture& strip(int w, int h, int frames, Colour colour)
    {
        static Picture pictures[3];
        static int next = 0;
        Picture& p = pictures[next++ % 3];
        p.setSize(w, h * frames, true);
        for (int f = 0; f < frames; ++f)
            p.fillArea(0, f * h, w, h, colour(f));
        return p;
    }
    template <class C> C* add(C* control, Rect rect)
    {
        control->setPosition(rect);
        m_form.addControl(control);
        return control;
    }
    // The control drawn alone on black.
    Picture& draw(Control& control)
    {
        // Starting again from black keeps an earlier drawing from passing for the new one. The
        // control paints at its own rectangle, so pixels are read in form coordinates, and the
        // returned picture is good until the next draw.
        m_target.setSize(200, 100, true);
        m_target.clear(0xFF000000);
        control.onDraw(m_target);
        return m_target;
    }
    Picture m_target;
    // Goes straight to the control as event 1000, past the form's own hit testing, so a release
    // may lie outside the control. Actions are 1 for press, 2 for release and 3 for double click;
    // button 2 is the right one.
    static bool send(Control& c, uint32_t action, int x, int y, uint32_t button = 1)
    {
        auto event = buttonAt(x, y, action, button);
        return c.sendEvent(1000, &event);
    }
    using KglTest::add;

    QV::KGL::ResourceManager m_resources;
    std::unique_ptr<Form> m_pForm = std::make_unique<Form>();
    // Bound to the form made on the line above, so it must stay declared after it. TearDown
    // destroys that form, and the reference must not be used from then on.
    Form& m_form = *m_pForm;
};

} // namespace

TEST_F(StockControlsTest, SwitchStripFramesFollowIndexAndVisualState)
{
    auto* s = add(new SwitchControl(), Rect(0, 0, 10, 10));
    s->setHasHotspotState(true);
    s->setHasClickedState(true);
    s->setHasDisabledState(true);
    s->setDrawMode(QV::KGL::eDrawModePicture);
    s->setPictureID(40);
    // Four looks share 7 frames, two to a group: normal 0-1, clicked 2-3, hotspot 4-5, disabled
    // from 6. Index 5 is capped to 1 within its group, which gives 1, 3 and 5 below; disabled
    // would be 7 and is held at the last frame, 6. The looks are switched on one over another, so
    // clicked wins over hotspot and disabled over both.
    EXPECT_EQ(s->getStatesPerGroup(), 2u);
    s->setIndex(5);
    EXPECT_EQ(s->getShowPicture(), 1u); // normal look, capped to the group
    EXPECT_EQ(draw(*s).getPixel(5, 5), 0xFF00000Bu);
    s->setHotspot(true);
    EXPECT_EQ(s->getShowPicture(), 5u);
    s->setClicked(true);
    EXPECT_EQ(s->getShowPicture(), 3u);
    s->setEnable(false);
    EXPECT_EQ(s->getShowPicture(), 6u);
    EXPECT_EQ(s->getClickedCount(), 0);
}

TEST_F(StockControlsTest, SwitchBehavioursNotifyAndToggleAsTheirTableSays)
{
    struct Case
    {
        SwitchControl::eBehaviour behaviour;
        bool clicked;
        Point release;
        std::vector<std::string> expected;
        uint32_t indexAfter;
    };
    // Ids 100004 and 100005 bracket an edit. With the clicked look, press-release goes to 1 and
    // back to 0; without it the release reports 1 again and the index stays. Passive reports both
    // mouse events but neither toggles nor opens an edit.
    const std::vector<Case> cases = {
        {SwitchControl::eBehaviourPress, false, Point(5, 5), {"edit100004", "1000:1", "edit100005"}, 1},
        {SwitchControl::eBehaviourPressRelease,
         true,
         Point(5, 5),
         {"edit100004", "1000:1", "1000:0", "edit100005"},
         0},
        {SwitchControl::eBehaviourPressRelease,
         false,
         Point(5, 5),
         {"edit100004", "1000:1", "1000:1", "edit100005"},
         1},
        // The right and bottom edges lie outside.
        {SwitchControl::eBehaviourReleaseInside, true, Point(10, 5), {"edit100004", "edit100005"}, 0},
        {SwitchControl::eBehaviourReleaseInside,
         true,
         Point(9, 9),
         {"edit100004", "1000:1", "edit100005"},
         1},
        {SwitchControl::eBehaviourPassive, false, Point(5, 5), {"1000:0", "1000:0"}, 0},
    };
    uint32_t id = 1;
    for (const Case& c : cases)
    {
        auto* s = add(new SwitchControl(), Rect(0, 0, 10, 10));
        s->setID(id++);
        s->setBehaviour(c.behaviour);
        s->setHasClickedState(c.clicked);
        ValueListener listener;
        s->addEventListener(&listener);
        send(*s, 1, 5, 5);
        send(*s, 2, c.release.x, c.release.y);
        EXPECT_EQ(listener.m_events, c.expected) << "behaviour " << c.behaviour << " clicked " << c.clicked;
        EXPECT_EQ(s->getIndex(), c.indexAfter) << "behaviour " << c.behaviour;
        EXPECT_EQ(m_form.getMouseCaptureControl(), nullptr);
        // The listener lives for one pass of the loop, so its switch leaves the form while the
        // listener still exists.
        m_form.removeControl(s->getID());
    }

    // A right press does nothing; a double click is two presses, or none without the option.
    auto* s = add(new SwitchControl(), Rect(0, 0, 10, 10));
    ValueListener listener;
    s->addEventListener(&listener);
    EXPECT_FALSE(send(*s, 1, 5, 5, 2));
    send(*s, 1, 5, 5);
    send(*s, 2, 5, 5);
    send(*s, 3, 5, 5);
    send(*s, 2, 5, 5);
    // The click took the index from 0 to 1 and the double click, counted as another press, took it
    // back to 0.
    EXPECT_EQ(s->getIndex(), 0u);
    s->setDblClickToClick(false);
    EXPECT_FALSE(send(*s, 3, 5, 5));
    // A link whose release a listener handles opens nothing (the release is the listener's).
    s->setBehaviour(SwitchControl::eBehaviourLink);
    // The length is given because a plain literal would end at the zero byte: 24 characters of
    // address, the zero and 4 more make 29. The stored URL stops before the zero.
    s->setURL(std::string("https://example.invalid/\0tail", 29));
    EXPECT_EQ(s->getURL(), "https://example.invalid/");
    listener.m_bHandles = true;
    listener.m_events.clear();
    send(*s, 1, 5, 5);
    EXPECT_TRUE(send(*s, 2, 5, 5));
    // Without the clicked state a link takes no capture and starts no edit.
    EXPECT_EQ(listener.m_events, (std::vector<std::string>{"1000:1", "1000:1"}));
}

TEST_F(StockControlsTest, SpinSwitchRepeatsAfterItsDelayUntilReleased)
{
    auto* s = add(new SwitchControl(), Rect(0, 0, 10, 10));
    s->setBehaviour(SwitchControl::eBehaviourSpin);
    s->setAutoOnOff(false);
    s->setSpinDelay(3);
    ValueListener listener;
    s->addEventListener(&listener);
    send(*s, 1, 5, 5);
    // Event 2 is the clock here and goes to the form, which passes it on to the held switch. Six
    // ticks with a delay of 3 leave three repeats; the three ticks after the release must add
    // none. With auto on/off disabled the index stays 0 throughout.
    for (int i = 0; i < 6; ++i)
        m_form.sendEvent(2, nullptr);
    send(*s, 2, 5, 5);
    for (int i = 0; i < 3; ++i)
        m_form.sendEvent(2, nullptr);
    EXPECT_EQ(listener.m_events,
              (std::vector<std::string>{"edit100004", "1000:0", "2:0", "2:0", "2:0", "edit100005"}));
}

TEST_F(StockControlsTest, SwitchRecordsRoundTripAndRefuseUnknownVersions)
{
    SwitchControl s;
    s.setBehaviour(SwitchControl::eBehaviourLink);
    s.setURL("https://example.invalid/");
    s.setIndex(3);
    s.setSpinDelay(7);
    WriteStream out;
    ASSERT_TRUE(s.write(out.get()));
    SwitchControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    EXPECT_EQ(back.getURL(), "https://example.invalid/");
    EXPECT_EQ(back.getIndex(), 3u);
    EXPECT_EQ(back.getBehaviour(), SwitchControl::eBehaviourLink);

    for (uint32_t version : {4u, 11u})
    {
        Bytes b;
        // The base control part comes first, as in a real record, so that reading gets as far as
        // the version number.
        control6(b, 0, 0, 10, 10, false, 0, 3).u32(version).u32(0).u32(0).u32(0).u32(0);
        ReadStream bad(b.str());
        SwitchControl refused;
        EXPECT_FALSE(refused.read(bad.get())) << version;
    }
}

TEST_F(StockControlsTest, LabelsRefitOnEverySetterAndShowPictureFrames)
{
    auto* l = add(new LabelControl(), Rect(10, 10, 60, 30));
    EXPECT_EQ(l->getFormLayer(), 0u);
    EXPECT_EQ(draw(*l).getPixel(20, 20), 0xFFB0B0B0u);
    l->setText("abc");
    // Clears the marks of the first setText, so what is read next comes from the repeated one
    // alone. Equal text is ignored, while the border setter below marks the label even for an
    // unchanged value.
    l->resetInvalidAspects();
    l->setText("abc");
    EXPECT_EQ(l->getInvalidAspects(), 0u);
    l->setTextBorderLeft(l->getTextBorderLeft());
    EXPECT_NE(l->getInvalidAspects(), 0u);

    l->setDrawMode(QV::KGL::eDrawModePicture);
    l->setPictureID(42);
    // Picture 42 is 40x24 with 2 frames, so one frame is 40x12 and the label shrinks to it,
    // keeping its corner at (10,10).
    EXPECT_EQ(l->getRect(), Rect(10, 10, 50, 22));
    l->setPictureIndex(3); // past the last frame: the last one
    EXPECT_EQ(draw(*l).getPixel(20, 15), 0xFF1F0000u);

    // Records: version 1 leaves the index 0, version 2 keeps it.
    WriteStream out;
    ASSERT_TRUE(l->write(out.get()));
    LabelControl back;
    ReadStream in(out.bytes());
    ASSERT_TRUE(back.read(in.get()));
    // The index is limited only while drawing: the stored 3 survives although the picture ends at
    // frame 1.
    EXPECT_EQ(back.getPictureIndex(), 3u);
    // The write version is shared by the whole library, so it is set back right after the old
    // record is written.
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersion_3_0_0);
    WriteStream old;
    ASSERT_TRUE(l->write(old.get()));
    QV::KGL::Lib::setWriteVersion(QV::KGL::Lib::eWriteVersionNewest);
    LabelControl fromOld;
    ReadStream oldIn(old.bytes());
    ASSERT_TRUE(fromOld.read(oldIn.get()));
    EXPECT_EQ(fromOld.getPictureIndex(), 0u);
}

TEST_F(StockControlsTest, LevelMetersShowLevelAndPeakFrames)
{
    auto* m = new LevelMonitorControl();
    // Set before the control joins a form, so the size can only follow once add has given it
    // access to the pictures; the 100x100 rectangle then gives way to one 8x4 frame.
    m->setPictureID(41);
    m->setNumPeakPictures(2);
    add(m, Rect(5, 5, 100, 100));
    EXPECT_EQ(m->getRect(), Rect(5, 5, 13, 9)); // one frame's size
    EXPECT_EQ(m->getLevelFrames(), 10u);
    struct Case
    {
        uint32_t level;
        uint32_t frame;
    };
    // The top of the scale is 255; a level of 1000 is shown like 255, on the last of the ten level
    // frames.
    for (const Case& c : {Case{0, 0}, Case{128, 5}, Case{255, 9}, Case{1000, 9}})
    {
        m->setLevel(c.level);
        EXPECT_EQ(m->getLevelFrame(), c.frame) << c.level;
    }
    m->setPeak(255);
    EXPECT_EQ(m->getPeakFrame(), 1u);
    // Peak frames follow the level frames in the strip: 10 + 1 = 11, whose green is 20 + 11 =
    // 0x1F. Level frame 9 alone would give 0x1D.
    EXPECT_EQ(draw(*m).getPixel(6, 6), 0xFF001F00u); // frame 11 over the level frame
    m->resetInvalidAspects();
    m->setLevel(250); // still frame 9: stored, not repainted
    EXPECT_EQ(m->getLevel(), 250u);
    EXPECT_EQ(m->getInvalidAspects(), 0u);

    m->setNumPeakPictures(0);
    m->setPeak(0);
    EXPECT_EQ(m->getLevelFrame(), 11u); // 250 of 255 over all 12 frames now
    EXPECT_EQ(draw(*m).getPixel(6, 6), 0xFF001F00u);
    m->setNumPeakPictures(20);
    // A request for 20 is cut to the 12 frames there are, which leaves none for the level.
    EXPECT_EQ(m->getPeakFrames(), 12u);
    EXPECT_EQ(m->getLevelFrames(), 0u);
    m->setRange(0); // a range of 0 would divide by zero
    m->setPeak(7);
    EXPECT_EQ(m->getPeakFrame(), 11u);
}

TEST_F(StockControlsTest, ExtendedSwitchDrawsItsIconByToggleStateAndReportsDoublePresses)
{
    auto* s = add(new QV::KGL::SwitchControlEx(), Rect(0, 0, 30, 30));
    s->setText("caption");
    s->setPictureID(40);
    EXPECT_STREQ(s->getText(), ""); // the icon replaces the caption
    s->setIconIndex(2);
    // Centred with the right and bottom insets added: frame 2 at (11, 10).
    EXPECT_EQ(draw(*s).getPixel(11, 10), 0xFF00000Cu);
    EXPECT_EQ(m_target.getPixel(10, 10), 0xFFB0B0B0u);
    s->setIndex(1);
    EXPECT_EQ(draw(*s).getPixel(15, 14), 0xFF00000Du); // the on look: the next frame
    // The switch is enabled and its index is still 1, yet in this mode the on look is not used, so
    // the icon returns to frame 2.
    s->setToggleMode(QV::KGL::SwitchControlEx::eToggleWhileDisabled);
    EXPECT_EQ(draw(*s).getPixel(15, 14), 0xFF00000Cu);

    std::vector<uint32_t> ids;
    struct Recorder : QV::KGL::ControlListener
    {
        // A local class cannot use the function's own variables, so the vector is handed in by
        // pointer.
        std::vector<uint32_t>* ids;
        bool onControlEvent(uint32_t, uint32_t eventID, QV::KGL::ControlEventData*) override
        {
            // Lets only these two ids through, as the clicks also cause value and edit events that
            // would blur the order.
            if (eventID == 100100 || eventID == 100001)
                ids->push_back(eventID);
            return false;
        }
    } recorder;
    recorder.ids = &ids;
    s->addEventListener(&recorder);
    send(*s, 3, 5, 5, 2);
    send(*s, 3, 5, 5, 1);
    send(*s, 2, 5, 5, 1);
    EXPECT_EQ(ids, (std::vector<uint32_t>{100100, 100100, 100001}));
    // The recorder is a local while the switch stays in the form until TearDown, so it is unhooked
    // before it goes.
    s->removeEventListener(&recorder);
}

// An unhandled link release opens the URL with the desktop's opener, the URL passed as one argument.
TEST_F(StockControlsTest, LinkOpensItsURLAsOneArgumentOfTheOpener)
{
    const std::string script = m_dir.path().string() + "/opener";
    const std::string record = m_dir.path().string() + "/opened";
    {
        std::ofstream out(script);
        out << "#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" << record << "'\n";
    }
    // A newly written file is not executable, and the opener has to be run as a program.
    std::filesystem::permissions(script, std::filesystem::perms::owner_all);
    plat::Launch::setOpener(script);
    auto* s = add(new SwitchControl(), Rect(0, 0, 10, 10));
    s->setBehaviour(SwitchControl::eBehaviourLink);
    const std::string url = "https://example.invalid/a b;$(touch x)";
    s->setURL(url);
    send(*s, 1, 5, 5);
    send(*s, 2, 5, 5);
    std::string opened;
    // The opener runs as a process of its own, so its file may appear late. An empty read means
    // not yet; after 100 tries of 20 ms, about two seconds, the comparison below fails on the
    // empty text.
    for (int i = 0; i < 100 && opened.empty(); ++i)
    {
        opened = testsupport::readFile(record);
        if (opened.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // The opener is a process-wide setting, so it is put back before the check for the sake of
    // later tests.
    plat::Launch::setOpener("xdg-open");
    EXPECT_EQ(opened, "1|" + url);
}
