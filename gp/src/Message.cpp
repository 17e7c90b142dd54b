/*
 * Turns a message type and a default button into a request for the platform's message box, and its
 * answer back into a button. Message::show makes a short-lived MessageImpl for each call, which
 * settles the default and escape buttons, lists the buttons and then asks the platform. The title
 * is the shared state: init writes it to a static buffer that later calls of show read.
 */
#include "gp/src/Message.h"

#include "platform/msgbox/MessageBox.h"

#include <cstdio>
#include <cstring>

namespace QV::GP
{

char Message::s_pAppName[256] = {};

namespace
{

const char* buttonLabel(Message::eButton button)
{
    // Indexed by the eButton value, so the order must follow the enum. Anything outside 0 to 6,
    // eBtnDefault (7) included, gives an empty label.
    static const char* const labels[] = {"OK", "Cancel", "Yes", "No", "Abort", "Retry", "Ignore"};
    return button >= 0 && button < 7 ? labels[button] : "";
}

class MessageImpl
{
public:
    Message::eButton show(const char* title, const char* text, Message::eType type, Message::eButton def)
    {
        m_eType = type;
        m_eDefault = def;
        // This must run before the request is filled: it replaces eBtnDefault by a real button and
        // picks the escape button that the request passes on.
        determineDefaultAndCancelBtn();

        plat::msgbox::Request request;
        request.title = title;
        request.text = text != nullptr ? text : "";
        createBtns(request);
        request.returnId = m_eDefault;
        request.escapeId = m_eCancel;

        std::optional<int> answer = plat::msgbox::show(request);
        if (!answer)
        {
            // The text went to standard error; the answer is the default button's, as on a
            // terminal without a display, never a button the box does not have.
            std::fputs("CreateNewWindow failed!\n", stderr);
            return m_eDefault;
        }
        // The ids handed over in createBtns are eButton values, which is why the answer can be
        // cast straight back.
        m_eResult = static_cast<Message::eButton>(*answer);
        return m_eResult;
    }

private:
    void determineDefaultAndCancelBtn()
    {
        if (m_eDefault == Message::eBtnDefault)
        {
            switch (m_eType)
            {
            case Message::eTypeOK:
            case Message::eTypeOKCancel:
                m_eDefault = Message::eBtnOK;
                break;
            case Message::eTypeYesNo:
            case Message::eTypeYesNoCancel:
                m_eDefault = Message::eBtnYes;
                break;
            case Message::eTypeRetryCancel:
            case Message::eTypeAbortRetryIgnore:
                m_eDefault = Message::eBtnRetry;
                break;
            }
        }
        m_eCancel = Message::eBtnCancel;
        // These two types have no Cancel button, so escape takes a button that differs from the
        // default: No as a rule, but Yes when No is the default.
        if (m_eType == Message::eTypeYesNo)
            m_eCancel = m_eDefault == Message::eBtnNo ? Message::eBtnYes : Message::eBtnNo;
        else if (m_eType == Message::eTypeAbortRetryIgnore)
            m_eCancel = m_eDefault == Message::eBtnIgnore ? Message::eBtnRetry : Message::eBtnIgnore;
    }

    // Buttons from the right edge leftwards, as the type shows them.
    void createBtns(plat::msgbox::Request& request) const
    {
        // One row per eType value, in enum order; eBtnDefault only pads the short rows and is
        // skipped below.
        static const Message::eButton sets[6][3] = {
            {Message::eBtnOK, Message::eBtnDefault, Message::eBtnDefault},
            {Message::eBtnOK, Message::eBtnCancel, Message::eBtnDefault},
            {Message::eBtnYes, Message::eBtnNo, Message::eBtnDefault},
            {Message::eBtnYes, Message::eBtnNo, Message::eBtnCancel},
            {Message::eBtnRetry, Message::eBtnCancel, Message::eBtnDefault},
            {Message::eBtnIgnore, Message::eBtnRetry, Message::eBtnAbort},
        };
        if (m_eType < 0 || m_eType > 5)
            return; // an unknown type shows its text without buttons
        for (Message::eButton button : sets[m_eType])
        {
            if (button != Message::eBtnDefault)
                request.buttons.push_back({button, buttonLabel(button)});
        }
    }

    Message::eType m_eType = Message::eTypeOK;
    Message::eButton m_eDefault = Message::eBtnDefault;
    Message::eButton m_eCancel = Message::eBtnDefault;
    Message::eButton m_eResult = Message::eBtnDefault;
};

} // namespace

bool Message::init(const char* name)
{
    if (name == nullptr)
        name = "Orvane Labs";
    size_t length = std::strlen(name);
    // From here on name[length] is the first byte dropped. With a two-byte character at 254 and
    // 255 it is a continuation byte, so length steps back to 254 and the whole character goes.
    if (length > sizeof(s_pAppName) - 1)
    {
        length = sizeof(s_pAppName) - 1;
        // Never leave half a UTF-8 sequence at the end of the title.
        while (length > 0 && (static_cast<unsigned char>(name[length]) & 0xC0) == 0x80)
            --length;
    }
    std::memcpy(s_pAppName, name, length);
    s_pAppName[length] = '\0';
    return true;
}

Message::eButton Message::show(const char* text, eType type, eButton defaultButton)
{
    MessageImpl impl;
    return impl.show(s_pAppName, text, type, defaultButton);
}

} // namespace QV::GP
