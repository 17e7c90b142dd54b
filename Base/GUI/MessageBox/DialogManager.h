// The one way the application tells or asks the user something in a small modal box, from any
// thread. A call on the main thread shows the box at once; a call from another thread hands the
// request to the main thread and blocks until the user has answered (so a thread the main thread
// waits for must not ask while the main thread runs no event loop). Answers the user asked to be
// remembered are returned without a box and kept in the preferences registry between runs.
#pragma once

#include "foundation/String.h"
#include "gp/src/Message.h"

#include <map>
#include <string>
#include <thread>

class IAppBase;

namespace Base::GUI::MessageBox
{

class DialogManager
{
public:
    // The kind of the simple call by string id.
    enum EMsgType : int32_t
    {
        eNotice = 0,   // OK; auto-close answers OK; true on OK; OK may be remembered
        eWarning = 1,  // OK, Cancel; true on OK; OK may be remembered
        eQuestion = 2, // Yes, No; true on Yes; Yes may be remembered
    };

    // Main thread, once at start-up before anything may ask; guiThread is the calling thread.
    static bool init(IAppBase* app, std::thread::id guiThread = std::this_thread::get_id());
    static void deInit();
    static bool isInitialised();
    // The window title of every box; empty: no title.
    static void setTitle(const String& title);

    // The full call: the button pressed. autoClose ends the box after 6000 ms with
    // autoCloseResult. With acceptedButtonsMask > 0 the do-not-show-again switch is offered,
    // starting in doNotShowAgain's state, which afterwards holds the switch's state.
    static QV::GP::Message::eButton doMessageBox(const String& text, QV::GP::Message::eType type,
                                                 QV::GP::Message::eButton autoCloseResult, int acceptedButtonsMask,
                                                 bool autoClose, bool& doNotShowAgain,
                                                 const char* doNotShowAgainText);
    static QV::GP::Message::eButton doMessageBox(const String& text, QV::GP::Message::eType type,
                                                 QV::GP::Message::eButton autoCloseResult = QV::GP::Message::eBtnDefault,
                                                 bool autoClose = false);
    // By string id ("IDS_..."): a remembered answer returns at once; an id without text shows
    // nothing and answers none (7). Bit n of the mask allows button n to be remembered.
    static QV::GP::Message::eButton doMessageBox(const char* stringId, QV::GP::Message::eType type,
                                                 QV::GP::Message::eButton autoCloseResult, int acceptedButtonsMask,
                                                 bool autoClose, const char* doNotShowAgainText);
    // The simple call: -1 lets the kind decide what may be remembered, 0 never offers the switch.
    static bool doMessageBox(const char* stringId, EMsgType kind, bool autoClose = false, int acceptedButtonsMask = -1);

    // The remembered answers and the preferences registry; main thread.
    static void getProfile();
    static void storeProfile();
    // Forgets every remembered answer (the registry follows at the next storeProfile).
    static void reset();
    // The remembered answer for an id, or none (7).
    static QV::GP::Message::eButton rememberedAnswer(const char* stringId);

    // Without a display nobody can answer a box: the platform's box then answers as its headless
    // mode does. Tests that drive the dialog on the headless video driver turn the box on.
    static void setShowWhenHeadless(bool show);
    // Whether a window shown now can be answered by someone (a display, or tests that drive it).
    static bool canBeAnswered();
    // Any thread: whether another thread waits for the main thread to show its box.
    static bool isRequestWaiting();
    // Any thread: the system ends the program, which must not wait on a question. The boxes open
    // now close with the answer Escape gives them, and every later box answers that at once
    // without showing.
    static void dismissForQuit();

    // One request as the full call takes it.
    struct Request;

private:
    class HelperTarget;
    static QV::GP::Message::eButton showOnGuiThread(const Request& request);
    // Main thread: ends every box open now.
    static void closeOpenBoxes();
    static void doSyncMessageBox();
};

} // namespace Base::GUI::MessageBox
