/*
 * Copies the track files of a list into one folder and writes a playlist there that lists the
 * copies. run passes over the list twice: first to count the tracks, then to name each copy, have
 * it made and add a renamed entry to a separate list. Walk holds what the steps of one run share,
 * such as standing answers, names taken and files made. copyOne settles what happens to a file
 * already in the way, and copyWithRetry does the copying; both ask through m_ask. The playlist is
 * written last, so a cancel during the copying has only track files to remove.
 */
#include "Base/GUI/Dialogs/ListExportJob.h"

#include "Base/GUI/DialogBase/UserTexts.h"
#include "Base/GUI/Dialogs/DialogFields.h"
#include "Base/GUI/MessageBox/DialogManager.h"
#include "app/api/IAppBase.h"
#include "collection/ContentCollection.h"
#include "collection/ContentCollectionManager.h"
#include "collection/ContentEntryTrack.h"
#include "collection/ContentListManager.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"

#include <filesystem>
#include <map>
#include <vector>

namespace Base::GUI::Dialogs
{

using QV::GP::Message;
namespace fs = std::filesystem;

namespace
{

// The job builds its paths in the system's form with "/", while FileName is set from the colon
// form, so each path is converted here.
QV::GP::FileName fileAt(const std::string& path)
{
    QV::GP::FileName name;
    name.setFullAsFile(QV::GP::FileName::POSIX2HFSPath(path));
    return name;
}

// The file system decides, not the spelling, so a link or another way of writing the path counts
// as the same file. An error, such as a missing file, gives false.
bool sameFile(const std::string& a, const std::string& b)
{
    std::error_code error;
    return fs::equivalent(a, b, error) && !error;
}

// The pointer is borrowed: it is good only as long as something else, here the list, holds the
// entry.
ContentEntryTrack* asTrack(const SmartPtr<ContentEntry>& entry)
{
    return entry && entry->getEntryType() == eContentEntryTypeTrack ? static_cast<ContentEntryTrack*>(entry.get())
                                                                    : nullptr;
}

} // namespace

struct ListExportJob::Walk
{
    // Standing answers for the rest of the run. Once either is set, copyOne no longer asks about
    // existing files, so both can't become true in one run.
    bool skipAll = false;
    bool overwriteAll = false;
    bool cancelled = false;
    // The copies' names in the folder, by the name in lower case (the collection keys paths so),
    // with the source file each stands for.
    std::map<std::string, std::string> taken;
    // The files this export wrote, which a cancel deletes.
    std::vector<std::string> made;
    int failed = 0;

    // The copy's name for the source: its own, or the first numbered one no other source took;
    // copied tells that this export has already made the copy for this source.
    std::string nameFor(const std::string& source, bool& copied)
    {
        const fs::path path(source);
        const std::string name = path.filename().string();
        // With "/a/Intro.mp3", "/b/intro.mp3" and "/a/Intro.mp3" again, the first takes
        // "Intro.mp3", the second finds that key held by another source and gets "intro (2).mp3",
        // and the third meets its own entry and gets "Intro.mp3" back with copied set.
        for (int n = 1;; ++n)
        {
            const std::string candidate =
                n == 1 ? name : path.stem().string() + " (" + std::to_string(n) + ")" + path.extension().string();
            // try_emplace leaves an existing entry untouched, so at->second still names the source
            // that took the name first.
            auto [at, fresh] = taken.try_emplace(lowerCase(candidate), source);
            copied = !fresh;
            if (fresh || at->second == source)
                return candidate;
        }
    }
};

ListExportJob::ListExportJob(IAppBase* app, const QV::GP::FileName& folder, SmartPtr<ContentList> list, bool writeTags,
                             Ask ask)
    : m_pApp(app), m_targetFolder(folder), m_pList(std::move(list)), m_bWriteTags(writeTags), m_ask(std::move(ask))
{
}

// The ending is added and does not replace another one: "Vol.1" becomes "Vol.1.qrb", and "Mix.QRB"
// stays as it is.
std::string ListExportJob::playlistName(const std::string& listName)
{
    const std::string ext = fs::path(listName).extension().string();
    return lowerCase(ext) == ".qrb" ? listName : listName + ".qrb";
}

bool ListExportJob::run(::ProgressDialog& dialog)
{
    if (!m_pList || m_pList->getEntryCount() == 0 || dialog.isCancelled())
        return false;
    int tracks = 0;
    for (int i = 0; i < m_pList->getEntryCount(); ++i)
    {
        if (dialog.isCancelled())
            return false;
        if (asTrack(m_pList->getEntry(i)) != nullptr)
            ++tracks;
    }
    SmartPtr<ContentListManager> manager = m_pApp != nullptr ? m_pApp->getContentListManager() : nullptr;
    std::string folder = m_targetFolder.getSystemPath(false);
    // "/Volumes/Stick/" becomes "/Volumes/Stick", as the paths below add their own "/". The size
    // test keeps the root folder from becoming empty.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
    // These checks come before anything is created, so returning here leaves nothing to clean up.
    if (tracks == 0 || !manager || folder.empty())
        return false;

    const std::string listName = safeFileName(m_pList->getFileName().getName(), "Playlist");
    const QV::GP::FileName playlistFile = fileAt(folder + "/" + playlistName(listName));
    // The copies join nothing of the user's: the export list has a collection of its own.
    SmartPtr<ContentCollectionManager> noManager;
    SmartPtr<ContentCollection> noCollection;
    SmartPtr<ContentList> exported = ContentList::create(m_pApp, eContentListTypeList, noManager, noCollection);
    if (!exported)
        return false;
    exported->setFileName(playlistFile);

    Walk walk;
    int ordinal = 0;
    for (int i = 0; i < m_pList->getEntryCount() && !walk.cancelled && !dialog.isCancelled(); ++i)
    {
        const ContentEntryTrack* source = asTrack(m_pList->getEntry(i));
        if (source == nullptr)
            continue;
        // The new file name goes to a copy of the entry, so the user's list goes on naming the
        // original files.
        SmartPtr<ContentEntryTrack> copy = source->copy();
        if (!copy)
            continue;
        const std::string sourcePath = source->getFileName().getSystemPath(false);
        // An empty path, or one that ends in "/", has no file name to copy to. The track was
        // counted before, so the label's running number can end below the total.
        if (fs::path(sourcePath).filename().empty())
        {
            Log::logf(Log::eWarning, String("Export: a track without a file (%s) is left out."), sourcePath.c_str());
            continue;
        }
        bool copied = false;
        const std::string name = walk.nameFor(sourcePath, copied);
        dialog.setProgressLabel(String(("Copying ... " + fs::path(sourcePath).filename().string() + "   [" +
                                        std::to_string(++ordinal) + " / " + std::to_string(tracks) + "]")
                                           .c_str()));
        dialog.progress();
        const std::string destination = folder + "/" + name;
        copy->setFileName(fileAt(destination));
        // A track listed twice shares the copy made for it the first time.
        const Copy result = copied ? Copy::kept : copyOne(walk, sourcePath, destination);
        if (result == Copy::cancelled)
        {
            walk.cancelled = true;
            break;
        }
        // A failed copy only raises the count; its entry still joins the exported list below.
        walk.failed += result == Copy::failed ? 1 : 0;
        // A source file listed where it lies is the user's own file: the export never changes it.
        if (m_bWriteTags && result != Copy::failed && !sameFile(sourcePath, destination))
            copy->writeFileTag(false);
        exported->add(SmartPtr<ContentEntry>(copy.get()), -1, false, false, true);
    }

    // Both tests are needed: a cancel answered in a question sets walk.cancelled, while the cancel
    // button ends the loop through its condition.
    if (walk.cancelled || dialog.isCancelled())
    {
        dialog.setProgressLabel(String("Cleaning up."));
        // Only paths recorded after a finished copy are in this list, so a file that was kept
        // stays in the folder.
        for (const std::string& file : walk.made)
            QV::GP::FileManager::deleteFile(fileAt(file));
        return false;
    }
    dialog.setProgressLabel(String("Writing Playlist..."));
    if (!manager->serializeContentList(playlistFile, exported, true, false, 0, 0))
    {
        Log::logf(Log::eError, String("Export: the playlist %s could not be written."),
                  playlistFile.getSystemPath(false).c_str());
        return false;
    }
    // The playlist is already on disk at this point; the result only tells the caller that the
    // folder is not complete.
    if (walk.failed > 0)
    {
        Log::logf(Log::eError, String("Export: %d of %d track files could not be copied; the playlist lists them."),
                  walk.failed, tracks);
        return false;
    }
    return true;
}

ListExportJob::Copy ListExportJob::copyOne(Walk& walk, const std::string& source, const std::string& destination)
{
    if (fs::exists(destination))
    {
        // This has to be settled before any question and before an earlier "replace all" applies,
        // or the file would be copied onto itself.
        if (sameFile(source, destination))
            return Copy::kept;
        if (walk.skipAll)
            return Copy::kept;
        if (!walk.overwriteAll)
        {
            const std::string question = UserTexts::format("IDSF_OVERWRITE_REQUEST", "%1% exists already. Replace it?",
                                                           fs::path(destination).filename().string());
            const Message::eButton replace = m_ask(question, Message::eTypeYesNoCancel);
            if (replace == Message::eBtnYes)
            {
                const Message::eButton always = m_ask(
                    UserTexts::text("IDS_ALWAYS_OVERWRITE_REQUEST", "Replace every other file that already exists too?"),
                    Message::eTypeYesNoCancel);
                // A plain No replaces just this file and asks again at the next one. An answer
                // other than Yes or No cancels the whole export, not only the question.
                if (always != Message::eBtnYes && always != Message::eBtnNo)
                    return Copy::cancelled;
                walk.overwriteAll = always == Message::eBtnYes;
            }
            else if (replace == Message::eBtnNo)
            {
                const Message::eButton always = m_ask(
                    UserTexts::text("IDS_ALWAYS_SKIP_REQUEST", "Keep every other file that already exists too?"),
                    Message::eTypeYesNoCancel);
                if (always != Message::eBtnYes && always != Message::eBtnNo)
                    return Copy::cancelled;
                walk.skipAll = always == Message::eBtnYes;
                return Copy::kept;
            }
            else
                return Copy::cancelled;
        }
    }
    // Reached when nothing was in the way or the user agreed to replace it.
    const Copy result = copyWithRetry(source, destination);
    if (result == Copy::done)
        walk.made.push_back(destination);
    return result;
}

// Loops for as long as the user answers Retry. Ignore gives up on this file alone, and any other
// answer, such as Abort, cancels the export.
ListExportJob::Copy ListExportJob::copyWithRetry(const std::string& source, const std::string& destination)
{
    for (;;)
    {
        if (QV::GP::FileManager::copyFileTo(fileAt(source), fileAt(destination)))
            return Copy::done;
        const std::string text =
            UserTexts::text("IDS_ERR_COUND_NOT_COPY_FILE", "A file could not be copied.") + "\n" + source;
        const Message::eButton answer = m_ask(text, Message::eTypeAbortRetryIgnore);
        if (answer == Message::eBtnIgnore)
            return Copy::failed;
        if (answer != Message::eBtnRetry)
            return Copy::cancelled;
    }
}

ListExportProgressDialog::ListExportProgressDialog(IAppBase* app, const QV::GP::FileName& folder,
                                                   SmartPtr<ContentList> list, bool writeTags)
    : ProgressDialog(0, nullptr),
      m_job(app, folder, std::move(list), writeTags,
            [](const std::string& text, Message::eType type)
            { return MessageBox::DialogManager::doMessageBox(String(text.c_str()), type); })
{
    enableProgressBar(1000);
    enableCancelButton(true);
}

void ListExportProgressDialog::run()
{
    // The window passes itself as the dialog that the job reports to and polls for a cancel;
    // getExported gives the outcome afterwards.
    m_bExported = m_job.run(*this);
}

} // namespace Base::GUI::Dialogs
