// The mouse record a toolkit control event carries, when it carries one.
#pragma once

#include "kgl/src/Controls/Control_KGL.h"
#include "uia/src/WindowEventData.h"

namespace Base::GUI::Deck
{

inline const QV::UIA::MouseButtonEventData* mouseButtonOf(const QV::KGL::ControlEventData* data)
{
    if (data == nullptr || data->m_uEventID != QV::UIA::kEventMouseButton || data->m_pEventData == nullptr)
        return nullptr;
    return static_cast<const QV::UIA::MouseButtonEventData*>(data->m_pEventData);
}

} // namespace Base::GUI::Deck
