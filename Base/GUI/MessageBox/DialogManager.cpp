#include "Base/GUI/MessageBox/DialogManager.h"

#include "Base/GUI/MessageBox/MessageDialog.h"
#include "foundation/Log.h"
#include "foundation/StringTable.h"
#include "gp/src/Registry.h"
#include "platform/msgbox/MessageBox.h"
#include "uia/src/AsyncEventTarget.h"
#include "uia/src/events/EventTarget.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

namespace Base::GUI::MessageBox
{

using QV::GP::Message;
using QV::GP::Registry;

// One request as the full call takes it; a cross-thread request lives on the asking thread's
// stack while the main thread shows it.
struct DialogManager::Request
{
    String text;
    Message::eType type = Message::eTypeOK;
    Message::eButton autoCloseResult = Message::eBtnDefault;
    int acceptedButtonsMask = 0;
    bool autoClose = false;
    bool* doNotShowAgain = nullptr;
    const char* doNotShowAgainText = nullptr;
};

// Runs handed-over requests on the main thread, in whatever event loop it is running (also the
// modal loop of another box or of a progress dialog).
class DialogManager::HelperTarget : public QV::UIA::AsyncEventTarget<QV::UIA::EventTarget>
{
public:
    static constexpr uint32_t kShowRequest = 1;
    static constexpr uint32_t kCloseBoxes = 2;
    bool onEvent(uint32_t id, QV::UIA::EventData*) override
    {
        if (id == kCloseBoxes)
            closeOpenBoxes();
        else
            doSyncMessageBox();
        return true;
    }
};

namespace
{

// The state of the one cross-thread request in flight.
enum class SyncState
{
    Idle,
    Posted,  // the event is on its way; not yet taken by the main thread
    Showing, // the main thread shows the box
    Answered
};

IAppBase* s_pIApp = nullptr;
std::thread::id s_hGuiThread;
String s_sTitle;
bool s_bShowWhenHeadless = false;

// Serialises cross-thread requests: held by the asking thread from filling the hand-over until it
// has read the answer.
std::mutex s_cs;
std::mutex s_syncLock;
std::condition_variable s_evtMessageBoxDone;
SyncState s_eSyncState = SyncState::Idle;
const DialogManager::Request* s_pSyncRequest = nullptr;
Message::eButton s_eReturnValue = Message::eBtnDefault;
// A post is dropped when the main loop's queue is full; the asking thread then posts again after
// this long, and a late duplicate finds the request taken and does nothing.
constexpr auto kRepostAfter = std::chrono::milliseconds(500);

// The remembered answers by string id. Their own guard, held only for a lookup or an insertion and
// never while a box is open: a waiting worker holds s_cs while the main thread shows its box.
std::mutex s_mapLock;
std::map<std::string, int> s_mapStringInfo;

std::unique_ptr<QV::UIA::AsyncEventTarget<QV::UIA::EventTarget>> s_pTargetHelper;

// Set once the system ends the program: no box waits for an answer any more.
std::atomic<bool> s_bDismissedForQuit{false};
// The boxes shown now, innermost last; main thread only.
std::vector<MessageDialog*> s_openBoxes;

// A box nobody waits for any more: its text goes to standard error, as a box without a display
// does, and it answers as Escape would.
Message::eButton answerUnshown(const String& text, Message::eType type)
{
    const char* title = static_cast<const char*>(s_sTitle);
    std::fprintf(stderr, "%s: %s\n", title != nullptr && *title != '\0' ? title : "Disqora",
                 static_cast<const char*>(text));
    return MessageDialog::escapeResult(type);
}

struct KindEntry
{
    Message::eType type;
    Message::eButton autoCloseResult;
    Message::eButton trueAnswer;
    int defaultMask;
};

KindEntry kindEntry(DialogManager::EMsgType kind)
{
    switch (kind)
    {
    case DialogManager::eNotice:
        return {Message::eTypeOK, Message::eBtnOK, Message::eBtnOK, 1 << Message::eBtnOK};
    case DialogManager::eWarning:
        return {Message::eTypeOKCancel, Message::eBtnDefault, Message::eBtnOK, 1 << Message::eBtnOK};
    case DialogManager::eQuestion:
        return {Message::eTypeYesNo, Message::eBtnDefault, Message::eBtnYes, 1 << Message::eBtnYes};
    }
    return {Message::eTypeOK, Message::eBtnDefault, Message::eBtnDefault, -1};
}

std::string hiddenKey(int index, const char* field)
{
    return "Dialogs.Hidden" + std::to_string(index) + "." + field;
}

} // namespace

bool DialogManager::init(IAppBase* app, std::thread::id guiThread)
{
    s_pIApp = app;
    s_hGuiThread = guiThread;
    if (!s_pTargetHelper)
        s_pTargetHelper = std::make_unique<HelperTarget>();
    return true;
}

void DialogManager::deInit()
{
    // Releasing the handle waits for a delivery running elsewhere and drops queued ones.
    s_pTargetHelper.reset();
    s_pIApp = nullptr;
}

bool DialogManager::isInitialised()
{
    return s_pTargetHelper != nullptr;
}

void DialogManager::setTitle(const String& title)
{
    s_sTitle = title;
}

void DialogManager::setShowWhenHeadless(bool show)
{
    s_bShowWhenHeadless = show;
}

bool DialogManager::canBeAnswered()
{
    return !plat::msgbox::isHeadless() || s_bShowWhenHeadless;
}

bool DialogManager::isRequestWaiting()
{
    std::lock_guard lock(s_syncLock);
    return s_eSyncState == SyncState::Posted;
}

Message::eButton DialogManager::showOnGuiThread(const Request& request)
{
    bool* doNotShowAgain = request.acceptedButtonsMask > 0 ? request.doNotShowAgain : nullptr;
    if (s_bDismissedForQuit)
        return answerUnshown(request.text, request.type);
    if (canBeAnswered())
    {
        MessageDialog dialog(request.text, request.type);
        if (dialog.isBuilt())
        {
            app::DisqoraDialogBaseStatic::CreateData data;
            data.title = s_sTitle;
            if (request.autoClose)
                dialog.enableAutoClose(request.autoCloseResult);
            dialog.enableDoNotShowAgainCheckBox(doNotShowAgain, request.doNotShowAgainText);
            s_openBoxes.push_back(&dialog);
            dialog.doDialog(data);
            s_openBoxes.erase(std::remove(s_openBoxes.begin(), s_openBoxes.end(), &dialog), s_openBoxes.end());
            return dialog.getResultButton();
        }
    }
    // Without the dialogs' form (no skin yet, or none at all) or without a display, the
    // platform's own box answers; it offers no switch, so nothing is remembered.
    return Message::show(static_cast<const char*>(request.text), request.type);
}

Message::eButton DialogManager::doMessageBox(const String& text, Message::eType type, Message::eButton autoCloseResult,
                                             int acceptedButtonsMask, bool autoClose, bool& doNotShowAgain,
                                             const char* doNotShowAgainText)
{
    Log::logf(Log::eInfo, String("Message: %s"), static_cast<const char*>(text));
    Request request;
    request.text = text;
    request.type = type;
    request.autoCloseResult = autoCloseResult;
    request.acceptedButtonsMask = acceptedButtonsMask;
    request.autoClose = autoClose;
    request.doNotShowAgain = &doNotShowAgain;
    request.doNotShowAgainText = doNotShowAgainText;

    if (std::this_thread::get_id() == s_hGuiThread || !s_pTargetHelper)
    {
        if (std::this_thread::get_id() != s_hGuiThread && s_hGuiThread != std::thread::id())
        {
            Log::log(Log::eError, String("A message box was asked for from a worker thread after the message "
                                         "service had ended; it is not shown."));
            return Message::eBtnDefault;
        }
        return showOnGuiThread(request);
    }

    if (s_bDismissedForQuit)
        return answerUnshown(text, type);
    std::lock_guard serial(s_cs);
    std::unique_lock lock(s_syncLock);
    s_pSyncRequest = &request;
    s_eSyncState = SyncState::Posted;
    do
    {
        s_pTargetHelper->postEvent(1);
        s_evtMessageBoxDone.wait_for(lock, kRepostAfter, [] { return s_eSyncState == SyncState::Answered; });
        // A request the main thread has taken is waited for without limit.
        if (s_eSyncState == SyncState::Showing)
            s_evtMessageBoxDone.wait(lock, [] { return s_eSyncState == SyncState::Answered; });
    } while (s_eSyncState != SyncState::Answered);
    const Message::eButton answer = s_eReturnValue;
    s_eSyncState = SyncState::Idle;
    s_pSyncRequest = nullptr;
    return answer;
}

void DialogManager::dismissForQuit()
{
    if (s_bDismissedForQuit.exchange(true))
        return;
    Log::log(Log::eInfo, String("The system ends Disqora: open questions are closed unanswered."));
    if (s_pTargetHelper)
        s_pTargetHelper->postEvent(HelperTarget::kCloseBoxes);
}

void DialogManager::closeOpenBoxes()
{
    // Innermost first: each one's loop ends as the calls below it return.
    for (auto it = s_openBoxes.rbegin(); it != s_openBoxes.rend(); ++it)
        (*it)->onCancel();
}

void DialogManager::doSyncMessageBox()
{
    const Request* request = nullptr;
    {
        std::lock_guard lock(s_syncLock);
        if (s_eSyncState != SyncState::Posted)
            return;
        s_eSyncState = SyncState::Showing;
        request = s_pSyncRequest;
    }
    // The switch state goes straight into the waiting caller's flag before the answer is signalled.
    const Message::eButton answer = showOnGuiThread(*request);
    {
        std::lock_guard lock(s_syncLock);
        s_eReturnValue = answer;
        s_eSyncState = SyncState::Answered;
    }
    s_evtMessageBoxDone.notify_all();
}

Message::eButton DialogManager::doMessageBox(const String& text, Message::eType type, Message::eButton autoCloseResult,
                                             bool autoClose)
{
    bool scratch = false;
    return doMessageBox(text, type, autoCloseResult, 0, autoClose, scratch, nullptr);
}

Message::eButton DialogManager::doMessageBox(const char* stringId, Message::eType type,
                                             Message::eButton autoCloseResult, int acceptedButtonsMask,
                                             bool autoClose, const char* doNotShowAgainText)
{
    if (stringId == nullptr)
        return Message::eBtnDefault;
    const Message::eButton remembered = rememberedAnswer(stringId);
    if (remembered != Message::eBtnDefault)
        return remembered;
    if (!StringTable::exists(stringId))
    {
        Log::logf(Log::eWarning, String("The message %s has no text; it is not shown."), stringId);
        return Message::eBtnDefault;
    }
    bool ticked = false;
    const Message::eButton answer = doMessageBox(StringTable::get(stringId), type, autoCloseResult,
                                                 acceptedButtonsMask, autoClose, ticked, doNotShowAgainText);
    if (acceptedButtonsMask > 0 && ticked && answer >= 0 && answer < 31 && (acceptedButtonsMask & (1 << answer)) != 0)
    {
        std::lock_guard lock(s_mapLock);
        s_mapStringInfo.emplace(stringId, int(answer));
    }
    return answer;
}

bool DialogManager::doMessageBox(const char* stringId, EMsgType kind, bool autoClose, int acceptedButtonsMask)
{
    const KindEntry entry = kindEntry(kind);
    const int mask = acceptedButtonsMask == -1 && entry.defaultMask != -1 ? entry.defaultMask : acceptedButtonsMask;
    return doMessageBox(stringId, entry.type, entry.autoCloseResult, mask, autoClose, nullptr) == entry.trueAnswer;
}

Message::eButton DialogManager::rememberedAnswer(const char* stringId)
{
    std::lock_guard lock(s_mapLock);
    const auto found = s_mapStringInfo.find(stringId ? stringId : "");
    return found == s_mapStringInfo.end() ? Message::eBtnDefault : Message::eButton(found->second);
}

void DialogManager::getProfile()
{
    std::map<std::string, int> answers;
    int count = 0;
    Registry::get("Dialogs.HiddenCount", 0, count, Registry::eGetUserOrAllUsers);
    for (int i = 0; i < count; ++i)
    {
        std::string id;
        Registry::get(hiddenKey(i, "StringID").c_str(), std::string(), id, Registry::eGetUserOrAllUsers);
        if (id.empty())
            continue;
        int answer = Message::eBtnDefault;
        Registry::get(hiddenKey(i, "DesiredOperation").c_str(), int(Message::eBtnDefault), answer,
                      Registry::eGetUserOrAllUsers);
        if (answer == Message::eBtnDefault)
            continue;
        answers.emplace(id, answer);
    }
    std::lock_guard lock(s_mapLock);
    s_mapStringInfo.swap(answers);
}

void DialogManager::storeProfile()
{
    std::map<std::string, int> answers;
    {
        std::lock_guard lock(s_mapLock);
        answers = s_mapStringInfo;
    }
    Registry::set("Dialogs.HiddenCount", int(answers.size()), Registry::eSetUser);
    int index = 0;
    for (const auto& [id, answer] : answers)
    {
        Registry::set(hiddenKey(index, "StringID").c_str(), id, Registry::eSetUser);
        Registry::set(hiddenKey(index, "DesiredOperation").c_str(), answer, Registry::eSetUser);
        ++index;
    }
}

void DialogManager::reset()
{
    std::lock_guard lock(s_mapLock);
    s_mapStringInfo.clear();
}

} // namespace Base::GUI::MessageBox
