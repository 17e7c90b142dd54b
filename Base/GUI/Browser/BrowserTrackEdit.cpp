/*
 * Moves track tags between the editor's controls, a working copy of each track and the tracks' own
 * entries. setCurrContentList builds two lists that run in step, and setUIFields shows either one
 * copy or the merged values of all, as m_nCurrentTrack says. getUIFields stores the switched-on
 * fields back into the copies, so it has to run before anything that refills the controls or reads
 * the copies. onApply then carries the changed copies into the entries by index. Cancelling just
 * drops the lists, and from then on the track count is 0 and the field methods do nothing.
 */
#include "Base/GUI/Browser/BrowserTrackEdit.h"

#include "app/api/IAppBase.h"
#include "collection/ContentEntryTrack.h"
#include "collection/Scheduler.h"
#include "foundation/DisqoraFileTypes.h"
#include "kgl/src/Controls/LabelControl_KGL.h"
#include "kgl/src/Controls/SelectorControl_KGL.h"
#include "kgl/src/Controls/SwitchControl_KGL.h"
#include "kgl/src/Controls/TextEditControl_KGL.h"
#include "kgl/src/Controls/ValueEditControl_KGL.h"

#include <cmath>
#include <cstdio>

namespace Base::GUI::Browser
{

// Each field stands here once, but a switch may serve several: 31, 43 and 49 each govern the three
// parts of a date. The literal switch ids 30, 36 and 55 used further down are the partners of
// fields 80, 37 and 56 here and must change together with them.
const BrowserTrackEdit::SwitchField BrowserTrackEdit::s_automaticButton[26] = {
    {1, 3},   {2, 4},   {6, 7},   {9, 10},  {12, 13}, {15, 16}, {17, 18}, {57, 58}, {19, 20},
    {21, 22}, {75, 76}, {23, 24}, {30, 80}, {31, 29}, {31, 33}, {31, 35}, {43, 44}, {43, 46},
    {43, 48}, {49, 50}, {49, 52}, {49, 53}, {55, 56}, {36, 37}, {41, 42}, {38, 39},
};

const char* const BrowserTrackEdit::s_pchDefaultGenres[21] = {
    "Blues", "Country",     "Disco", "Metal", "Rock",    "Hard Rock", "Punk Rock",
    "Pop",   "Industrial",  "Alternative", "House", "Techno", "Trance",  "Jungle",
    "D&B",   "Ambient",     "R&B",   "Hip-Hop", "Reggae", "Jazz",     "Trip-Hop",
};

namespace
{

// The thirteen texts of a track, in the order the fields are stored.
struct TextField
{
    uint32_t field;
    // Plain function pointers are enough, because the lambdas in the table capture nothing.
    String (*get)(const ContentEntryTrack&);
    void (*set)(ContentEntryTrack&, const String&);
};

// The row order matters: getUIFields stores rows 0 to 5, then the key, then rows 6 and 7, and rows
// 8 onward after the play count. Shown::texts uses the same index. A row inserted in the middle
// shifts those bounds. The key has no row, as it is read and set outside the String accessors, and
// is handled by hand wherever the table is walked.
const TextField kTextFields[] = {
    {3, [](const ContentEntryTrack& t) { return t.getTitle(); },
     [](ContentEntryTrack& t, const String& v) { t.setTitle(v); }},
    {4, [](const ContentEntryTrack& t) { return t.getArtist(); },
     [](ContentEntryTrack& t, const String& v) { t.setArtist(v); }},
    {7, [](const ContentEntryTrack& t) { return t.getAlbum(); },
     [](ContentEntryTrack& t, const String& v) { t.setAlbum(v); }},
    {13, [](const ContentEntryTrack& t) { return t.getLabel(); },
     [](ContentEntryTrack& t, const String& v) { t.setLabel(v); }},
    {20, [](const ContentEntryTrack& t) { return t.getComment(); },
     [](ContentEntryTrack& t, const String& v) { t.setComment(v); }},
    {10, [](const ContentEntryTrack& t) { return t.getGenre(); },
     [](ContentEntryTrack& t, const String& v) { t.setGenre(v); }},
    {22, [](const ContentEntryTrack& t) { return t.getKeyLyrics(); },
     [](ContentEntryTrack& t, const String& v) { t.setKeyLyrics(v); }},
    {24, [](const ContentEntryTrack& t) { return t.getRating(); },
     [](ContentEntryTrack& t, const String& v) { t.setRating(v); }},
    {18, [](const ContentEntryTrack& t) { return t.getRemixer(); },
     [](ContentEntryTrack& t, const String& v) { t.setRemixer(v); }},
    {16, [](const ContentEntryTrack& t) { return t.getProducer(); },
     [](ContentEntryTrack& t, const String& v) { t.setProducer(v); }},
    {58, [](const ContentEntryTrack& t) { return t.getMix(); },
     [](ContentEntryTrack& t, const String& v) { t.setMix(v); }},
    {76, [](const ContentEntryTrack& t) { return t.getCatalogNo(); },
     [](ContentEntryTrack& t, const String& v) { t.setCatalogNo(v); }},
};
constexpr uint32_t kTextFieldCount = sizeof kTextFields / sizeof kTextFields[0];

// A date's three fields, its default and how it is read and stored.
struct DateField
{
    // Control ids. The three parts share one switch, so the code asks only for the switch of the
    // year.
    uint32_t year, month, day;
    // Shown with month 1 and day 1 when the date is unknown or differs between tracks; the switch
    // is then off, so the default is not stored.
    int defaultYear;
    int (*packed)(const ContentEntryTrack&);
    // Takes day, month, year, the reverse of the order in which the ids above and Shown::date hold
    // them.
    void (*set)(ContentEntryTrack&, int, int, int);
};

// The index of a row is also the first index of Shown::date.
const DateField kDates[] = {
    {44, 46, 48, 1950, [](const ContentEntryTrack& t) { return t.getLastPlayedDatePacked(); },
     [](ContentEntryTrack& t, int d, int m, int y) { t.setLastPlayedDate(d, m, y); }},
    {29, 33, 35, 1900, [](const ContentEntryTrack& t) { return t.getReleaseDatePacked(); },
     [](ContentEntryTrack& t, int d, int m, int y) { t.setReleaseDate(d, m, y); }},
    {50, 52, 53, 1950, [](const ContentEntryTrack& t) { return t.getImportDatePacked(); },
     [](ContentEntryTrack& t, int d, int m, int y) { t.setImportDate(d, m, y); }},
};

// The values gathered for the fields from one or several copies.
struct Shown
{
    std::string texts[kTextFieldCount];
    std::string key;
    // One row per entry of kDates, each as year, month, day.
    int date[3][3] = {};
    int trackNum = 0;
    float bpm = 0.0f;
    int playCount = 0;
    int bitRate = 0;
    float peak = 0.0f;
    float perceived = 0.0f;
    // -1 stands for no ranking and also for rankings that differ; both show as 0 with the switch
    // off.
    int ranking = -1;
    std::string folder;
    // Starts true and is cleared by setUIFields at the first track whose folder differs; gather
    // leaves it alone.
    bool folderCommon = true;
    // The full location of one track, used when a single track is shown; merged mode uses the
    // folder instead.
    std::string fileName;
};

std::string trackText(const String& text)
{
    return std::string(static_cast<const char*>(text));
}

// Reads one track into the form the controls need. Every member except folderCommon is
// overwritten, so a Shown can be compared member by member with that of another track.
void gather(const ContentEntryTrack& track, Shown& shown)
{
    std::string* text = shown.texts;
    for (const TextField& field : kTextFields)
        *text++ = trackText(field.get(track));
    shown.key = track.getKey();
    // unpackDate hands out day, month and year in that order, hence the descending indices.
    for (int d = 0; d < 3; ++d)
        ContentEntryTrack::unpackDate(kDates[d].packed(track), shown.date[d][2], shown.date[d][1],
                                      shown.date[d][0]);
    shown.trackNum = track.getTrackNum();
    shown.bpm = track.getBPM();
    shown.playCount = track.getPlayCount();
    shown.bitRate = track.getBitRate();
    shown.peak = track.getPeakDB();
    shown.perceived = track.getPerceivedDB();
    shown.ranking = track.hasRanking() ? track.getRanking() : -1;
    shown.folder = track.getFileName().getPath();
    shown.fileName = trackText(track.getFileNameString());
}

// Keeps a text only while all tracks agree. Once cleared it stays empty: a later non-empty value
// differs and clears it again, and a later empty one equals it. "House", "Techno", "House"
// therefore gives an empty text.
void mergeText(std::string& merged, const std::string& value)
{
    if (merged != value)
        merged.clear();
}

// The same for numbers, with -1 as the mark for disagreement. 3, 5, 3 gives -1 after the second
// value, and the third cannot bring 3 back. It works only for values that are never -1 themselves,
// or where -1 already means unknown, as with the ranking.
void mergeNumber(int& merged, int value)
{
    if (merged != value)
        merged = -1;
}

std::string loudnessText(float db)
{
    // Exactly 0 counts as no value, which is also how merged mode blanks the loudness.
    if (db == 0.0f)
        return " --- ";
    char text[32];
    // The sign is always printed: 1.5 gives "+1.5 dB" and -0.3 gives "-0.3 dB".
    std::snprintf(text, sizeof text, "%+4.1f dB", db);
    return text;
}

} // namespace

BrowserTrackEdit::BrowserTrackEdit(BrowserPageTrackEdit* page) : m_pPage(page) {}

BrowserTrackEdit::~BrowserTrackEdit()
{
    // The menu reports to this form as its listener, so it is closed while the form is still
    // whole.
    if (m_choiceMenu.isOpen())
        m_choiceMenu.close(true);
    releaseLists();
}

void BrowserTrackEdit::init()
{
    // A second call would register the listeners again.
    if (m_bInitialized)
        return;
    QV::KGL::ScrollableForm::init();
    // The page sizes the form to what shows of it, also below its least size, and the bars scroll
    // over the rest: a resizable form would refuse that size and grow its host past the page.
    setResizable(false, getSize());
    for (uint32_t id : {5u, 8u, 14u, 11u, 27u, 40u, 61u, 63u, 62u, 72u, 64u, 65u, 59u, 70u, 71u})
        if (QV::KGL::Control* control = getControl(id))
            control->addEventListener(this);
    m_choiceMenu.addEventListener(this);
    for (const SwitchField& pair : s_automaticButton)
        if (QV::KGL::Control* field = getControl(pair.fieldID))
            field->addEventListener(this);
    if (auto* ranking = dynamic_cast<QV::KGL::SelectorControl*>(getControl(kRankingSelector)))
    {
        // Whole steps from 0 to 5; setUIFields and getUIFields convert them to the stored ranking
        // with a factor of 51.
        ranking->setMinValue(0.0f);
        ranking->setMaxValue(5.0f);
        ranking->setSteps(5);
    }
    setORBMode(eORBPerRequest);
    m_bInitialized = true;
}

void BrowserTrackEdit::getTotalSize(int& width, int& height) const
{
    const QV::GP::Point least = getMinimumSize();
    width = least.x;
    height = least.y;
}

// Makes a fresh working list tied to no manager and no collection, so the copies in it are the
// editor's own. The browser form and the flag are not used.
void BrowserTrackEdit::setData(IAppBase* app, BrowserFormBase*, bool)
{
    m_pApp = app;
    SmartPtr<ContentCollectionManager> noManager;
    SmartPtr<ContentCollection> noCollection;
    m_pEditList = ContentList::create(app, eContentListTypeList, noManager, noCollection);
}

int BrowserTrackEdit::trackCount() const
{
    return m_pEditList ? m_pEditList->getEntryCount() : 0;
}

// Starts an edit. The handed-in list is copied, and every entry that is a track gets a working
// copy at the same index. Index i must mean the same track in both lists, because onApply pairs
// them by nothing else.
void BrowserTrackEdit::setCurrContentList(const SmartPtr<ContentList>& list, bool selectedOnly,
                                          bool locationEditable)
{
    m_pOriginalList = list ? list->copy(selectedOnly) : SmartPtr<ContentList>();
    // Covers a call that comes before setData; the list is then created with whatever application
    // pointer is there, even null.
    if (!m_pEditList)
        setData(m_pApp, nullptr, true);
    m_pEditList->clear();
    if (m_pOriginalList)
        for (int i = 0; i < m_pOriginalList->getEntryCount();)
        {
            ContentEntryTrack* track = ContentEntryTrack::fromEntry(m_pOriginalList->getEntry(i));
            SmartPtr<ContentEntryTrack> copy = track != nullptr ? track->copy() : SmartPtr<ContentEntryTrack>();
            if (!copy)
            {
                // Only the handed-in copy loses the entry; the collection keeps it.
                m_pOriginalList->remove(i, false);
                // i stays put, since the next entry has moved into the freed index; stepping on
                // would skip it.
                continue;
            }
            // Not matched against registered tracks: two positions of one file keep a copy each.
            m_pEditList->add(SmartPtr<ContentEntry>(copy.get()), -1, false, false, false);
            ++i;
        }
    const int count = trackCount();
    if (count == 0)
        return;
    // A lone track is shown as itself, so its full file name can be edited; several start merged.
    m_nCurrentTrack = count == 1 ? 0 : -1;

    m_artists.clear();
    m_albums.clear();
    m_genres.clear();
    m_labels.clear();
    if (SmartPtr<ContentCollection> collection = m_pApp != nullptr ? m_pApp->getCollection() : nullptr)
    {
        // The name maps are copied under the lock, so the menus can use them later without holding
        // it.
        collection->lockHashSets();
        m_artists = collection->getArtists();
        m_albums = collection->getAlbums();
        m_labels = collection->getLabels();
        m_genres = collection->getGenres();
        collection->unlockHashSets();
    }
    // The built-in genres are offered even if no track carries them, hence the empty track lists.
    for (const char* genre : s_pchDefaultGenres)
        m_genres.emplace(String(genre), std::vector<SmartPtr<ContentEntryTrack>>());

    // Stepping and the position make sense only with several tracks.
    for (uint32_t id : {kPrevious, kAll, kNext, kPositionLabel})
    {
        setControlEnable(id, count != 1);
        setControlVisible(id, count != 1);
    }
    setControlEnable(kLocationButton, locationEditable);
    setUIFields();
}

// Fills all controls from the working copies and overwrites what was typed, so callers that want
// to keep input run getUIFields first. A field's switch is also set here, which decides whether
// the next getUIFields stores that field.
void BrowserTrackEdit::setUIFields()
{
    const int count = trackCount();
    if (count == 0)
        return;
    setSwitch(kAll, m_nCurrentTrack == -1);
    const bool merged = m_nCurrentTrack == -1;
    // Merged mode starts from track 0 and folds the others into it; otherwise the index is held
    // inside the list.
    const int first = merged ? 0 : std::min(m_nCurrentTrack, count - 1);
    ContentEntryTrack* track = ContentEntryTrack::fromEntry(m_pEditList->getEntry(first));
    if (track == nullptr)
        return;
    Shown shown;
    gather(*track, shown);
    if (merged && count > 1)
    {
        // Differing values end up as an empty text or -1, and the code below turns both into a
        // switch that is off. So a field the tracks disagree on is left alone in every copy unless
        // the user turns its switch on.
        for (int i = 1; i < count; ++i)
        {
            const ContentEntryTrack* other = ContentEntryTrack::fromEntry(m_pEditList->getEntry(i));
            if (other == nullptr)
                continue;
            Shown next;
            gather(*other, next);
            for (uint32_t t = 0; t < kTextFieldCount; ++t)
                mergeText(shown.texts[t], next.texts[t]);
            mergeText(shown.key, next.key);
            mergeNumber(shown.trackNum, next.trackNum);
            mergeNumber(shown.playCount, next.playCount);
            mergeNumber(shown.bitRate, next.bitRate);
            mergeNumber(shown.ranking, next.ranking);
            // Parts merge one by one, but one disagreement makes the whole date unknown. Release
            // dates 2004-05-01 and 2004-06-01 give month -1, so 1900, 1, 1 is shown with the
            // switch off.
            for (int d = 0; d < 3; ++d)
                for (int part = 0; part < 3; ++part)
                    mergeNumber(shown.date[d][part], next.date[d][part]);
            if (next.folder != shown.folder)
                shown.folderCommon = false;
        }
        // Tempo and loudness are each track's own: merged mode never shows one for all.
        shown.bpm = -1.0f;
        shown.peak = 0.0f;
        shown.perceived = 0.0f;
    }

    // This is about the number of tracks, not the mode: when stepping through several tracks,
    // single is false although only one is shown.
    const bool single = count == 1;
    for (uint32_t t = 0; t < kTextFieldCount; ++t)
        setTextEdit(switchOf(kTextFields[t].field), kTextFields[t].field, shown.texts[t]);
    // An empty text turns its switch off only while several tracks are edited.
    for (uint32_t t = 0; t < kTextFieldCount; ++t)
        if (single)
            setSwitch(switchOf(kTextFields[t].field), true);
    setTextEdit(switchOf(kKeyField), kKeyField, shown.key);
    // With one track the switch is on even for an empty text, so clearing a field is stored as
    // well.
    if (single)
        setSwitch(switchOf(kKeyField), true);

    // m_location holds a folder in merged mode and a full file name otherwise, and getUIFields
    // reads it back by the same rule. Empty means the folders differ.
    if (merged)
        m_location = shown.folderCommon ? shown.folder : std::string();
    else
        m_location = shown.fileName;
    displayFileName(m_location);

    setValueEdit(80, float(shown.trackNum), shown.trackNum > 0, 30);
    setValueEdit(37, shown.bpm, shown.bpm != -1.0f, 36);
    setValueEdit(56, float(shown.playCount), shown.playCount != -1, 55);

    // The bit rate is kept in bits per second: 320000 shows as "320 KBit". Unknown (0) and
    // differing (-1) rates both show dashes.
    setLabel(kBitrateLabel, shown.bitRate < 1 ? std::string("---") : std::to_string(shown.bitRate / 1000) + " KBit");
    setLabel(kLoudnessLabel, loudnessText(shown.peak) + ", " + loudnessText(shown.perceived));

    for (int d = 0; d < 3; ++d)
    {
        const DateField& date = kDates[d];
        const int* parts = shown.date[d];
        // A date counts only if all three parts are at least 1, which rules out both a missing
        // part and the -1 of a merge.
        const bool known = parts[0] >= 1 && parts[1] >= 1 && parts[2] >= 1;
        setValueEdit(date.year, float(known ? parts[0] : date.defaultYear));
        setValueEdit(date.month, float(known ? parts[1] : 1));
        setValueEdit(date.day, float(known ? parts[2] : 1));
        setSwitch(switchOf(date.year), known);
    }

    // Integer division maps the stored 0 to 255 onto 0 to 5: 255 gives 5, 153 gives 3, 128 gives
    // 2.
    if (auto* ranking = dynamic_cast<QV::KGL::SelectorControl*>(getControl(kRankingSelector)))
        ranking->setValue(float(shown.ranking < 0 ? 0 : shown.ranking / 51));
    setSwitch(switchOf(kRankingSelector), shown.ranking >= 0);

    char position[32];
    // The index counts from 0 and the display from 1, so index 1 of 5 tracks reads "2 / 5".
    std::snprintf(position, sizeof position, "%i / %i", m_nCurrentTrack + 1, count);
    setLabel(kPositionLabel, merged ? std::string("ALL") : std::string(position));
}

// Stores the controls into the working copies: all of them in merged mode, else the current one.
// Only fields whose switch is on are written; the location has no switch and follows m_location.
// The entries themselves are untouched until onApply.
void BrowserTrackEdit::getUIFields()
{
    const int count = trackCount();
    if (count == 0)
        return;
    const bool merged = m_nCurrentTrack == -1;
    const int from = merged ? 0 : m_nCurrentTrack;
    // The upper bound is capped at the count, so an index past the end gives an empty range.
    const int to = merged ? count : std::min(m_nCurrentTrack + 1, count);
    for (int i = from; i < to; ++i)
    {
        ContentEntryTrack* copy = ContentEntryTrack::fromEntry(m_pEditList->getEntry(i));
        if (copy == nullptr)
            continue;
        // Title, artist, album, label, comment, genre, then the key, then the other texts.
        for (uint32_t t = 0; t < 6; ++t)
            if (isButtonActive(switchOf(kTextFields[t].field)))
                kTextFields[t].set(*copy, String(getTextEdit(kTextFields[t].field).c_str()));
        if (isButtonActive(switchOf(kKeyField)))
            copy->setKey(getTextEdit(kKeyField).c_str());
        for (uint32_t t = 6; t < 8; ++t)
            if (isButtonActive(switchOf(kTextFields[t].field)))
                kTextFields[t].set(*copy, String(getTextEdit(kTextFields[t].field).c_str()));
        if (merged)
        {
            // Only the folder is replaced and each copy keeps its own file name. With an empty
            // location every copy stays where it is.
            if (!m_location.empty())
            {
                QV::GP::FileName name = copy->getFileName();
                name.setPath(m_location);
                copy->setFileName(name);
            }
        }
        else
        {
            QV::GP::FileName name;
            // A location that cannot be parsed leaves the copy's file name as it was.
            if (name.trySetFull(m_location))
                copy->setFileName(name);
        }
        if (isButtonActive(30))
            copy->setTrackNum(int(getValueEdit(80)));
        if (isButtonActive(36))
        {
            const float bpm = getValueEdit(37);
            // A difference of up to 0.01 counts as unchanged, so merely showing and storing a
            // track keeps its exact tempo and its quality. With 128.004 in the copy and 128.00 in
            // the field nothing is written; 128.5 is stored and its quality set to 1.
            if (std::fabs(bpm - copy->getBPM()) > 0.01f)
            {
                copy->setBPM(bpm);
                copy->setBPMQuality(1.0f);
            }
        }
        if (isButtonActive(55))
            copy->setPlayCount(int(getValueEdit(56)));
        for (uint32_t t = 8; t < kTextFieldCount; ++t)
            if (isButtonActive(switchOf(kTextFields[t].field)))
                kTextFields[t].set(*copy, String(getTextEdit(kTextFields[t].field).c_str()));
        for (const DateField& date : kDates)
            if (isButtonActive(switchOf(date.year)))
                date.set(*copy, int(getValueEdit(date.day)), int(getValueEdit(date.month)),
                                  int(getValueEdit(date.year)));
        if (isButtonActive(switchOf(kRankingSelector)))
            if (auto* ranking = dynamic_cast<QV::KGL::SelectorControl*>(getControl(kRankingSelector)))
            {
                const int v = int(ranking->getValue());
                // The reverse of the division in setUIFields: 3 is stored as 153 and 5 as 255. A
                // ranking between steps is rounded down by the round trip, so 128 comes back as
                // 102.
                copy->setRanking(v > 5 ? 255 : v * 51);
            }
    }
}

// Stores the controls first, then assigns each copy to the entry at the same index. The lists
// stay, so editing can go on afterwards.
void BrowserTrackEdit::onApply()
{
    getUIFields();
    if (!m_pOriginalList || !m_pEditList)
        return;
    for (int i = std::min(trackCount(), m_pOriginalList->getEntryCount()) - 1; i >= 0; --i)
    {
        ContentEntryTrack* entry = ContentEntryTrack::fromEntry(m_pOriginalList->getEntry(i));
        // Holds a reference to the copy while the raw pointer below is in use.
        SmartPtr<ContentEntry> copyEntry = m_pEditList->getEntry(i);
        ContentEntryTrack* copy = ContentEntryTrack::fromEntry(copyEntry);
        if (entry == nullptr || copy == nullptr)
            continue;
        // Equal entries are skipped, so an unchanged track is not written to.
        if (!entry->isEqual(SmartPtr<ContentEntryTrack>(copy)))
            *entry = *copy;
    }
}

void BrowserTrackEdit::onOk()
{
    onApply();
    m_nCurrentTrack = -1;
    // The sinks are told before the lists go, so they can still read them through the getters.
    notifySinks(true);
    releaseLists();
}

// Skips getUIFields and onApply, so pending edits vanish with the copies. What an earlier apply
// has written to the entries stays.
void BrowserTrackEdit::onCancel()
{
    notifySinks(false);
    releaseLists();
}

// The working list is emptied but kept for the next edit, while the copy of the handed-in list is
// dropped.
void BrowserTrackEdit::releaseLists()
{
    if (m_pEditList)
        m_pEditList->clear();
    m_pOriginalList = SmartPtr<ContentList>();
}

void BrowserTrackEdit::notifySinks(bool ok)
{
    m_callbackSinks.forEach(
        [ok](BrowserTrackEditSink* sink)
        {
            if (ok)
                sink->onOk();
            else
                sink->onCancel();
        });
}

void BrowserTrackEdit::onReadTag()
{
    // setUIFields below refills every control from the copies, so input not yet stored would be
    // lost without this.
    getUIFields();
    const int count = trackCount();
    const bool merged = m_nCurrentTrack == -1;
    for (int i = merged ? 0 : m_nCurrentTrack; i < (merged ? count : std::min(m_nCurrentTrack + 1, count)); ++i)
        if (ContentEntryTrack* copy = ContentEntryTrack::fromEntry(m_pEditList->getEntry(i)))
            copy->readFileTag(false);
    setUIFields();
}

// Applies the edits to the entries first, then queues one job per working copy.
void BrowserTrackEdit::onWriteTag()
{
    onApply();
    onWriteTag(m_pEditList);
}

void BrowserTrackEdit::onWriteTag(const SmartPtr<ContentList>& list)
{
    Scheduler* scheduler = m_pApp != nullptr ? m_pApp->getScheduler() : nullptr;
    if (!list || scheduler == nullptr)
        return;
    // The jobs hold the working copies: the tags written are the edited values even after the
    // editor has let its lists go.
    const int count = list->getEntryCount();
    for (int i = 0; i < count; ++i)
        if (SmartPtr<ContentEntry> entry = list->getEntry(i))
            scheduler->addJob(entry, eJobTypeWritingTag, 255, true);
}

void BrowserTrackEdit::displayFileName(const std::string& location)
{
    // Shown as the system names it; a location that names nothing there shows as it stands.
    QV::GP::FileName name;
    name.trySetFull(location);
    const std::string system = location.empty() ? std::string() : name.getSystemPath(false);
    const std::string& path = system.empty() ? location : system;
    // Counted in characters, not bytes, so that the cut never splits one.
    std::u32string wide;
    // wide does not hold the characters but the byte offset at which each one starts. The lead
    // byte gives the length in UTF-8: below 0x80 one byte, below 0xE0 two, below 0xF0 three, else
    // four.
    for (size_t i = 0; i < path.size();)
    {
        const unsigned char lead = static_cast<unsigned char>(path[i]);
        const size_t length = lead < 0x80 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
        wide.push_back(char32_t(i));
        i += length;
    }
    // The end of the path is kept, as it holds the file name. With 130 characters the cut falls at
    // the offset of character 10, leaving the last 120 after "[...]".
    if (wide.size() <= size_t(kMaxShownPath))
        setLabel(kLocationLabel, path);
    else
        setLabel(kLocationLabel, "[...]" + path.substr(size_t(wide[wide.size() - kMaxShownPath])));
}

void BrowserTrackEdit::step(uint32_t button)
{
    // The input goes into the copies of the track being left, before the index changes.
    getUIFields();
    const int count = trackCount();
    if (count == 0)
        return;
    switch (button)
    {
    case kPrevious:
        // Wraps to the last track from the first one and also from merged mode, where the index is
        // -1.
        m_nCurrentTrack = m_nCurrentTrack - 1 < 0 ? count - 1 : m_nCurrentTrack - 1;
        break;
    case kNext:
        // Of three tracks, -1 and 2 both lead to 0, and 0 leads to 1.
        m_nCurrentTrack = m_nCurrentTrack == -1 || m_nCurrentTrack + 1 >= count ? 0 : m_nCurrentTrack + 1;
        break;
    default:
        m_nCurrentTrack = -1;
        break;
    }
    setUIFields();
}

void BrowserTrackEdit::chooseLocation()
{
    if (m_pApp == nullptr)
        return;
    QV::GP::FileName name;
    bool chosen = false;
    if (trackCount() == 1)
    {
        name.trySetFull(m_location);
        DisqoraFileTypes* types = m_pApp->getFileTypes();
        chosen = m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_OPEN, name,
                                      types != nullptr ? &types->m_hGroupTracks : nullptr);
    }
    else
    {
        name.trySetFull(m_location);
        chosen = m_pApp->doFileDialog(QV::UIA::FileDialog::eFA_CHOOSE_FOLDER, name, nullptr);
    }
    if (!chosen)
        return;
    // Only m_location and the label change here; the copies take the location at the next
    // getUIFields.
    m_location = name.getFull();
    displayFileName(m_location);
}

// This and the helpers below look a control up by id and type. If there is none of that type,
// reading gives an empty or zero value and writing does nothing.
std::string BrowserTrackEdit::getTextEdit(uint32_t id) const
{
    auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(getControl(id));
    return edit != nullptr ? edit->getText() : std::string();
}

float BrowserTrackEdit::getValueEdit(uint32_t id) const
{
    auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(id));
    return edit != nullptr ? edit->getValue().getFloat() : 0.0f;
}

// The switch follows the text: on if there is any, off if empty. setUIFields overrides that
// afterwards for a lone track.
void BrowserTrackEdit::setTextEdit(uint32_t switchID, uint32_t fieldID, const std::string& text)
{
    if (auto* edit = dynamic_cast<QV::KGL::TextEditControl*>(getControl(fieldID)))
        edit->setText(text);
    setSwitch(switchID, !text.empty());
}

void BrowserTrackEdit::setValueEdit(uint32_t id, float value)
{
    if (auto* edit = dynamic_cast<QV::KGL::ValueEditControl*>(getControl(id)))
    {
        QV::KGL::Value shown = edit->getValue();
        shown.setValue(QV::KGL::Value(value));
        edit->setValue(shown, false, 0, nullptr, true);
    }
}

void BrowserTrackEdit::setValueEdit(uint32_t id, float value, bool on, uint32_t switchID)
{
    setValueEdit(id, value);
    setSwitch(switchID, on);
}

void BrowserTrackEdit::setSwitch(uint32_t id, bool on)
{
    if (auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(id)))
        button->setValue(on ? 1 : 0);
}

// A switch that does not exist counts as off, so getUIFields does not store its field.
bool BrowserTrackEdit::isButtonActive(uint32_t id) const
{
    auto* button = dynamic_cast<QV::KGL::SwitchControl*>(getControl(id));
    return button != nullptr && button->getIndex() == 1;
}

void BrowserTrackEdit::setLabel(uint32_t id, const std::string& text)
{
    if (auto* label = dynamic_cast<QV::KGL::LabelControl*>(getControl(id)))
        label->setText(text);
}

} // namespace Base::GUI::Browser
