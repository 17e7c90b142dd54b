// A control class for the form tests: its record is the base control record followed by a text
// panel item record; it draws its panel and its text, and counts the events it receives.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "kgl/src/Detail/TextPanelItem_KGL.h"
#include "kgl/src/Forms/FormContainer_KGL.h"
#include "kgl/src/Forms/Form_KGL.h"
#include "tests/kgl/KglTestSupport.h"
#include "uia/src/draw/Picture.h"

#include <string>
#include <vector>

namespace kgltest
{

// The panel item m_face lives inside the control's own life cycle: it is read after the base
// record, initialised after the base control, drawn within the control's rectangle and released
// before the base is destroyed. Tests steer the answer to events through m_bHandles and look at
// m_events afterwards.
class FaceControl : public QV::KGL::Control
{
public:
    static const char* getClassID() { return "Face"; }
    static QV::KGL::Control* createControl() { return new FaceControl(); }

    // The && fixes the order of the stream and stops at the first failure: if the base record
    // cannot be read, m_face is not touched. faceEntry writes its bytes in this same order.
    bool read(QV::GP::Stream& stream) override { return Control::read(stream) && m_face.read(stream); }
    bool write(QV::GP::Stream& stream) override { return Control::write(stream) && m_face.write(stream); }
    void onInit(QV::KGL::Form* form) override
    {
        Control::onInit(form);
        initTextPanelItem(m_face);
    }
    void onDestroy() override
    {
        // The reverse of onInit: the item is released while the base control is still initialised.
        deInitTextPanelItem(m_face);
        Control::onDestroy();
    }
    void onDraw(QV::UIA::Picture& picture) override
    {
        // The qualified name calls the panel's own draw even if the text item overrides it, so the
        // text comes only from the next call.
        m_face.QV::KGL::DETAIL::PanelItem::draw(picture, getRect(), 0, getRect());
        m_face.drawText(picture, getRect(), getRect(), nullptr, false, 0);
    }
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        m_events.push_back(id);
        // One log serves all face controls, so it shows the order of events across them; control 7
        // receiving event 1000 adds "7:1000".
        if (s_pLog != nullptr)
            s_pLog->push_back(std::to_string(getID()) + ":" + std::to_string(id));
        // The base still processes the event, but its answer is dropped: the caller sees
        // m_bHandles alone.
        Control::onEvent(id, data);
        return m_bHandles;
    }
    bool isTransparent() const override { return m_face.isTransparent(); }

    QV::KGL::DETAIL::TextPanelItem m_face;
    std::vector<uint32_t> m_events;
    bool m_bHandles = false;
    // Not owned. A test that sets it must set it back to null before its vector ends, or later
    // events would write to a dead object.
    static std::vector<std::string>* s_pLog;
};

inline std::vector<std::string>* FaceControl::s_pLog = nullptr;

// Base control record, version 6.
inline Bytes& control6(Bytes& b, int32_t l, int32_t t, int32_t r, int32_t bo, bool transparent,
                       uint32_t anchors, uint32_t layer)
{
    // 29 bytes in all: 4 for the version, 16 for the rectangle, 1 for the flag, and 4 each for
    // anchors and layer.
    return b.u32(6).s32(l).s32(t).s32(r).s32(bo).u8(transparent ? 1 : 0).u32(anchors).u32(layer);
}

// A text panel record: colour panel, font, alignment, text, borders 0.
inline Bytes& textPanel(Bytes& b, uint32_t mode, uint32_t colour, uint32_t pictureID, uint32_t fontID,
                        const std::string& text)
{
    return b.u32(2)
        .panel(mode, colour, pictureID)
        .u32(1)
        .ref(fontID)
        .u32(0)
        .u32(0)
        .str(text)
        .u32(0)
        .u32(0)
        .u32(0)
        .u32(0);
}

// A new-layout entry of a face control.
inline Bytes& faceEntry(Bytes& b, uint32_t id, QV::GP::Rect r, uint32_t layer, uint32_t mode, uint32_t colour,
                        uint32_t pictureID = 0, uint32_t fontID = 0, const std::string& text = "")
{
    // The class name must stay the same text as FaceControl::getClassID() returns.
    b.u32(1).u32(id).str("Face").str("");
    control6(b, r.left(), r.top(), r.right(), r.bottom(), false, 0, layer);
    return textPanel(b, mode, colour, pictureID, fontID, text);
}

// Records what a form asks of its container.
class ContainerDouble : public QV::KGL::FormContainer
{
public:
    void onFormChanged(QV::KGL::Form&) override { ++m_iFormChanged; }
    void onChildOptDataDirty(QV::KGL::Form&) override { ++m_iOptDirty; }
    // Every request is granted and the form is not remembered, so captures and releases are
    // counted independently and need not balance.
    bool setMouseCapture(QV::KGL::Form&) override
    {
        ++m_iCaptures;
        return true;
    }
    bool releaseMouseCapture() override
    {
        ++m_iReleases;
        return true;
    }
    void setCursor(QV::KGL::Form&, QV::UIA::HCursor) override {}
    void resetCursor() override { ++m_iCursorResets; }
    void onControlSelected(QV::KGL::Form&, const QV::KGL::Control&, bool) override {}
    void onControlKeyFocusChanged(const QV::KGL::Control&, bool) override {}
    void onControlEnableChanged(const QV::KGL::Control&) override {}
    void onControlVisibleChanged(const QV::KGL::Control&) override {}
    void translatePointFormToScreen(const QV::KGL::Form&, QV::GP::Point&) override {}
    void translatePointFormToWindow(const QV::KGL::Form&, QV::GP::Point&) override {}
    void translateRectFormToScreen(const QV::KGL::Form&, QV::GP::Rect&) override {}
    void translateRectFormToWindow(const QV::KGL::Form&, QV::GP::Rect&) override {}
    QV::KGL::Control* getAutomationControlUnderPoint(QV::GP::Point, int& id) override
    {
        // The id is written even when m_pInner is null; by default the caller gets null and -1.
        id = m_iInnerAutomationID;
        return m_pInner;
    }
    // The id asked for is ignored: whatever it is, the answer is m_pInner.
    QV::KGL::Control* getControlWithAutomationID(int) override { return m_pInner; }

    int m_iFormChanged = 0;
    int m_iOptDirty = 0;
    int m_iCaptures = 0;
    int m_iReleases = 0;
    int m_iCursorResets = 0;
    // Not owned; the test keeps the control alive while the container can be asked for it.
    QV::KGL::Control* m_pInner = nullptr;
    int m_iInnerAutomationID = -1;
};

// A control that holds forms: it answers automation questions through its container.
class HolderControl : public QV::KGL::Control
{
public:
    // The container is a member, so the pointer is valid only as long as this control.
    QV::KGL::FormContainer* castToFormContainer() override { return &m_container; }
    ContainerDouble m_container;
};

// Draws what the form reports invalid into the picture.
inline void redraw(QV::KGL::Form& form, QV::UIA::Picture& picture)
{
    QV::GP::Region region;
    if (form.getInvalidRegion(region, 0))
        form.onDraw(picture, region);
    // Runs whether or not anything was drawn, and after the drawing, so the next redraw starts
    // from a fresh invalid region.
    form.resetInvalidRegion();
}

} // namespace kgltest
