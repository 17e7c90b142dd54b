// The small form through which a dialog receives Enter, Escape, Tab and typed characters. It
// sits on the application's panel form base, which answers the tooltip query; until that base
// is part of the build the form is a template over whichever form it extends.
#pragma once

#include "uia/src/WindowEventData.h"

#include <cstdint>

namespace mapping::keyboard
{

class FormKeyboardCallback
{
public:
    virtual void onEnter() = 0;
    virtual void onEscape() = 0;
    virtual void onTab(bool shift) = 0;
    virtual void onChar(unsigned int character) = 0;

protected:
    ~FormKeyboardCallback() = default;
};

// Main thread. BaseForm is a toolkit form with a virtual onEvent(uint32_t, EventData*).
template <class BaseForm> class FormKeyboardOn : public BaseForm
{
public:
    using Callback = FormKeyboardCallback;
    using BaseForm::BaseForm;

    void setCallback(Callback* callback) { m_pCallback = callback; }
    Callback* getCallback() const { return m_pCallback; }

    // Tells the callback, then passes every event on to the base form and returns its answer:
    // the callback never consumes the event. Repeats of a held key call it again.
    bool onEvent(uint32_t id, QV::UIA::EventData* data) override
    {
        if (m_pCallback != nullptr && data != nullptr)
        {
            if (id == QV::UIA::kEventKeyDown)
            {
                const uint32_t key = static_cast<const QV::UIA::KeyEventData*>(data)->m_uKey;
                switch (key & 0xFFFF)
                {
                case 6:
                    m_pCallback->onTab((key & QV::UIA::kModShift) != 0);
                    break;
                case 13:
                    m_pCallback->onEnter();
                    break;
                case 1:
                    m_pCallback->onEscape();
                    break;
                default:
                    break;
                }
            }
            else if (id == QV::UIA::kEventChar)
            {
                m_pCallback->onChar(static_cast<const QV::UIA::CharEventData*>(data)->m_cChar);
            }
        }
        return BaseForm::onEvent(id, data);
    }

private:
    Callback* m_pCallback = nullptr;
};

} // namespace mapping::keyboard
