/*
 * Walks a list once, trims four text fields of each track and sorts the track by the state of its
 * file. ConsistencyCheck::run does the work on the calling thread and asks the dialog before each
 * entry whether to stop; CheckFilesProgressDialog is such a dialog and hands itself in. A track
 * goes into at most one result list, and a cancelled run keeps what it has trimmed and sorted so
 * far.
 */
#include "Base/GUI/Dialogs/ConsistencyCheck.h"

#include "collection/ContentEntryTrack.h"

namespace Base::GUI::Dialogs
{

namespace
{

// Stores the trimmed text through the setter, which tells the track's sinks only on a change.
template <class Get, class Set> void trim(ContentEntryTrack& track, Get get, Set set)
{
    const String text = (track.*get)();
    const std::string before = static_cast<const char*>(text);
    const std::string after = ConsistencyCheck::removeWhiteSpaces(before);
    if (after != before)
        (track.*set)(String(after.c_str()));
}

} // namespace

ConsistencyCheck::ConsistencyCheck(SmartPtr<ContentList> list, SmartPtr<ContentList> missing,
                                   SmartPtr<ContentList> analyze)
    : m_pCollectionList(std::move(list)), m_pMissingList(std::move(missing)), m_pAnalyzeList(std::move(analyze))
{
}

std::string ConsistencyCheck::removeWhiteSpaces(const std::string& text)
{
    // Blanks inside the text stay: for "  ab c " first is 2 and the last non-blank is at 5, so 5 -
    // 2 + 1 = 4 characters give "ab c". Empty or all-blank text has no first, and substr from npos
    // would throw, hence the early return.
    const std::string::size_type first = text.find_first_not_of(' ');
    if (first == std::string::npos)
        return std::string();
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

bool ConsistencyCheck::run(::ProgressDialog& dialog)
{
    FileProgress progress(dialog);
    progress.setPrefix("Checking consistency ... ");
    if (!m_pCollectionList)
        return !dialog.isCancelled();
    const int count = m_pCollectionList->getEntryCount();
    for (int i = 0; i < count && !dialog.isCancelled(); ++i)
    {
        SmartPtr<ContentEntry> entry = m_pCollectionList->getEntry(i);
        // A null entry ends the walk but is no cancel, so the result can still be true.
        if (!entry)
            break;
        if (entry->getEntryType() != eContentEntryTypeTrack)
            continue;
        auto& track = static_cast<ContentEntryTrack&>(*entry);
        progress.onFileAction(track.getFileName());
        trim(track, &ContentEntryTrack::getArtist, &ContentEntryTrack::setArtist);
        trim(track, &ContentEntryTrack::getAlbum, &ContentEntryTrack::setAlbum);
        trim(track, &ContentEntryTrack::getLabel, &ContentEntryTrack::setLabel);
        trim(track, &ContentEntryTrack::getGenre, &ContentEntryTrack::setGenre);
        // Must come before isReadable, whose answer decides the list.
        track.checkFile(nullptr);
        // An unreadable track is not considered for analysis, even when there is no missing list
        // to take it.
        if (!track.isReadable(false))
        {
            if (m_pMissingList)
                m_pMissingList->add(entry, -1, false, true, true);
        }
        else if (!track.hasStripe(true) && m_pAnalyzeList)
            m_pAnalyzeList->add(entry, -1, false, true, true);
    }
    // Asked once more, so a cancel during the last track also gives false.
    return !dialog.isCancelled();
}

CheckFilesProgressDialog::CheckFilesProgressDialog(IAppBase*, SmartPtr<ContentList> list,
                                                   SmartPtr<ContentList> missing, SmartPtr<ContentList> analyze)
    : ProgressDialog(0, nullptr), m_check(std::move(list), std::move(missing), std::move(analyze))
{
    enableProgressBar(100);
    enableCancelButton(true);
}

void CheckFilesProgressDialog::run()
{
    // m_bResult stays false until the check returns, so getResult tells something only after that.
    m_bResult = m_check.run(*this);
}

} // namespace Base::GUI::Dialogs
