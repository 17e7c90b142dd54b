// An invisible drag handle: shows its cursor while the pointer is over it, holds the mouse while
// the left button is down and passes button and captured move events to its listeners, which
// resize whatever the handle belongs to. User-interface thread only.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"

namespace QV::KGL
{

class ResizeAreaControl : public Control
{
public:
    ResizeAreaControl() = default;
    ~ResizeAreaControl() override = default;

    static const char* getClassID() { return "Disqora.ResizeArea"; }
    static Control* createControl() { return new ResizeAreaControl(); }
    static void doRegister() { addControlClass(&ResizeAreaControl::getClassID, &ResizeAreaControl::createControl); }

    // The base handling is not consulted.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override;
    bool isTransparent() const override { return true; }

    // Public: the owner sets it.
    QV::UIA::HCursor m_hHoverCursor = nullptr;
};

} // namespace QV::KGL
