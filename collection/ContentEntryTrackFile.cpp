// The operations of a track on its audio file: relocation, readability, tags, analysis, timing,
// the stripe state, the analysis text and the file size.
#include "collection/ContentEntryTrack.h"

#include "app/api/IAppBase.h"
#include "collection/AudioCDTrackQuery.h"
#include "collection/StripeManager.h"
#include "collection/TrackTagHandler.h"
#include "controls/Settings.h"
#include "foundation/DisqoraFileTypes.h"
#include "foundation/Log.h"
#include "gp/src/FileManager.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/VolumeManager.h"

#include <boost/format.hpp>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace
{

// The volume kinds a moved file is looked for on: local disks, optical media, network shares
// and audio CDs (8 is kept from the system's own list). The home entry is no place of its own.
bool isSearchedVolumeType(uint32_t type)
{
    return type == 1 || type == 2 || type == 8 || type == 16 || type == 32;
}

void logPath(Log::EVerbosity level, const char* format, const QV::GP::FileName& location)
{
    // Leaves before any text is built, so a message at a level that is not written costs no
    // formatting.
    if (!Log::isWritten(level))
        return;
    boost::wformat text(String(format).getBuffer());
    // boost::format throws by default when the arguments do not fit the format. With the error
    // bits cleared, a mismatch only spoils the log line and cannot break off the file operation
    // that reports it.
    text.exceptions(boost::io::no_error_bits);
    Log::logf(level, text % String(location.getFull().c_str()).getBuffer());
}

bool isAudioCDTrack(const QV::GP::FileName& location)
{
    const std::string& ext = location.getNameExt();
    // The extension is compared from its second character on, behind the dot. The size test comes
    // first because compare() throws for a start position beyond the end, as with an empty
    // extension.
    return ext.size() > 1 && ext.compare(1, std::string::npos, "cda") == 0;
}

// Takes off one separator at most, so that a relative folder that begins with a separator can be
// appended without doubling it. A path that is only a separator becomes empty.
std::string withoutTrailingSeparator(std::string path)
{
    if (!path.empty() && path.back() == QV::GP::FileName::cDIR_SEPERATOR)
        path.pop_back();
    return path;
}

// The tag format of a location's type, none for a type without tag support.
std::optional<ETrackTagFormat> tagFormatOf(IAppBase* app, QV::GP::FileName& location)
{
    // The type is entered into the location itself, which is why the parameter is not const and
    // callers hand in a copy of the track's name. It must happen before getType() below.
    QV::GP::FileTypeManager::determineType(location);
    DisqoraFileTypes* types = app ? app->getFileTypes() : nullptr;
    const QV::GP::FileTypeHandle type = location.getType();
    if (!types || !type)
        return std::nullopt;
    // An AIFF file's tags are an ID3v2 tag in a chunk of its own.
    if (type == types->m_hTypeMP3 || (types->m_hTypeAIFF && type == types->m_hTypeAIFF))
        return eTrackTagFormatID3;
    if (type == types->m_hTypeAAC)
        return eTrackTagFormatMP4;
    if (type == types->m_hTypeWAV)
        return eTrackTagFormatWav;
    if (type == types->m_hTypeFLAC)
        return eTrackTagFormatFLAC;
    return std::nullopt;
}

} // namespace

bool ContentEntryTrack::isCandidateOfThisTrack(const QV::GP::FileName& candidate)
{
    // Existence is tested first, so the analyser is not started for a path where there is no file.
    if (!QV::GP::FileManager::existsFile(candidate))
        return false;
    // A file of the same name is not necessarily the same audio: when the track knows its audio
    // identifier, the candidate's must match before the track is pointed at it.
    ContentEntryTrackAnalyzer* analyzer = getAnalyzer();
    const TrackID known = getID();
    // With no identifier to compare, or no analyser to compute one, a file of the right name is
    // accepted as it is.
    if (known.isNull() || !analyzer)
        return true;
    // The analyser needs a place for each of its results, but only the identifier is looked at
    // here. Nothing is stored in the track, so a rejected candidate leaves it unchanged.
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    float bpm = 0.0f;
    float quality = 1.0f; // keeps the analyser from detecting a tempo it is not asked for
    int playTime = 0;
    float perceived = 0.0f;
    float peak = 0.0f;
    int bitRate = 0;
    // No abort flag is handed over, so each comparison runs to its end. A candidate that cannot be
    // analysed counts as no match, and the search goes on.
    if (!analyzer->analyseFile(candidate, stripe, id, bpm, quality, playTime, perceived, peak, bitRate,
                               nullptr))
        return false;
    if (id != known)
    {
        logPath(Log::eInfo, "Not relocating to %1%: the audio differs.", candidate);
        return false;
    }
    return true;
}

// Looks for the file in a fixed order: the stored place, the search folder, the same path on other
// volumes, then the configured music folders. The first match wins and the track is pointed at it.
// The result is also kept as the readable flag. For an audio CD track the argument is taken as the
// CD's volume.
bool ContentEntryTrack::checkFile(const QV::GP::FileName* searchFolder)
{
    // getTrack() can answer another entry than this one. The whole call is then passed on, so that
    // names and flags are read and changed in one place only. The other methods here begin the
    // same way.
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->checkFile(searchFolder);

    if (isAudioCDTrack(getFileName()))
        return checkAudioTrack(searchFolder);

    QV::GP::FileName candidate(getFileName());
    // A file at the stored place is accepted by its existence alone; the identifier is compared
    // only for candidates found elsewhere.
    bool found = QV::GP::FileManager::existsFile(candidate);
    const bool inPlace = found;
    const std::string fileName = getFileName().getNameBody() + getFileName().getNameExt();

    if (!found && searchFolder && !searchFolder->getPath().empty())
    {
        std::string rel = static_cast<const char*>(getRelativePath());
        // Without a usable relative folder, the folder part of the stored name takes its place.
        if (rel.empty() || rel == ":")
            rel = getFileName().getDir();
        const std::string base = withoutTrailingSeparator(searchFolder->getPath());
        // The search folder with the whole relative folder, then with its first folder name
        // removed, and so on, ending with the file directly in the search folder.
        for (;;)
        {
            // With base "/music", rel "/House/2004/" and file "x.mp3", the tries are
            // "/music/House/2004/x.mp3", "/music/2004/x.mp3" and "/music/x.mp3".
            if (candidate.setFull(base + rel + fileName) && isCandidateOfThisTrack(candidate))
            {
                found = true;
                break;
            }
            // The search starts at 1 to pass over the leading separator. Starting at 0 would find
            // that one again, erase nothing and never end the loop. When only the separator is
            // left, nothing is found and the loop stops.
            const size_t next = rel.find(QV::GP::FileName::cDIR_SEPERATOR, 1);
            if (next == std::string::npos)
                break;
            rel.erase(0, next);
        }
    }

    if (!found)
    {
        const unsigned volumes = QV::GP::VolumeManager::getNumVolumes();
        for (unsigned i = 0; i < volumes && !found; ++i)
        {
            QV::GP::VolumeInfo info;
            if (!QV::GP::VolumeManager::getVolumeInfo(i, info) || !isSearchedVolumeType(info.m_nType))
                continue;
            // Starts again from the stored name on each round, because the tries before have
            // changed the candidate.
            candidate = getFileName();
            found = candidate.setVolume(info.m_strName) && isCandidateOfThisTrack(candidate);
        }
    }

    // The last resort needs a stored relative folder; unlike the search folder above, it does not
    // fall back to the folder of the file name. Without the setting the list stays empty and
    // nothing is tried.
    if (!found && !getRelativePath().isEmpty())
    {
        Value folders;
        Settings* settings = m_app ? m_app->getSettings() : nullptr;
        std::vector<String> paths;
        if (settings && settings->getEntry(String(L"Browser.Dir.Music"), folders))
            folders.getStringArray(paths);
        const std::string rel = static_cast<const char*>(getRelativePath());
        for (const String& path : paths)
        {
            const QV::GP::FileName folder(static_cast<const char*>(path));
            if (candidate.setFull(withoutTrailingSeparator(folder.getFull()) + rel + fileName) &&
                isCandidateOfThisTrack(candidate))
            {
                found = true;
                break;
            }
        }
    }

    if (found)
    {
        // Asks again even when the file never moved, so that a remembered answer about the stripe
        // is renewed.
        hasStripe(true);
        if (!inPlace)
        {
            setFileName(candidate);
            setReadable(true); // the size is measured only for a readable track
            // Needed because setFileName() has just reset the size to -1, not known.
            determineSizeInKB();
        }
    }
    setReadable(found);
    return found;
}

// With a CD volume given, the track is moved to that volume if the disc there has its track
// number; otherwise the volume in its own name is asked. On failure the name and the play time
// stay as they are and only the readable flag is cleared.
bool ContentEntryTrack::checkAudioTrack(const QV::GP::FileName* cdVolume)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->checkAudioTrack(cdVolume);

    const std::string name = getFileName().getNameBody() + getFileName().getNameExt();
    bool readable = false;
    // Names made with "Track%02i.cda": the two digits after the first five characters.
    if (name.size() == 11 && std::isdigit(static_cast<unsigned char>(name[5])) &&
        std::isdigit(static_cast<unsigned char>(name[6])))
    {
        // The query counts tracks from 0: "Track07.cda" gives 10 * 0 + 7 - 1 = 6.
        const int index = 10 * (name[5] - '0') + (name[6] - '0') - 1;
        int playTime = 0;
        if (cdVolume && cdVolume->getMode() != QV::GP::FileName::eMODE_NONE)
        {
            if (AudioCDTrackQuery::getTrackInfo(cdVolume->getVolume().c_str(), index, &playTime))
            {
                QV::GP::FileName moved(getFileName());
                moved.setVolume(cdVolume->getVolume());
                setFileName(moved);
                setPlayTime(playTime);
                readable = true;
            }
        }
        else if (AudioCDTrackQuery::getTrackInfo(getFileName().getVolume().c_str(), index, &playTime))
        {
            setPlayTime(playTime);
            readable = true;
        }
    }
    setReadable(readable);
    return readable;
}

void ContentEntryTrack::checkReadability()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->checkReadability();
    // Without a file name there is nothing to check, and the verified flag is not set either.
    if (!hasFileName())
        return;
    // A CD track is looked up on the volume in its own name. Any other file must exist and must
    // also not carry the persistent mark for unreadable audio.
    if (isAudioCDTrack(getFileName()))
        checkAudioTrack(nullptr);
    else
        setReadable(QV::GP::FileManager::existsFile(getFileName()) && !hasPersistentFlag(ePersistFlagAudioUnreadable));
    // Set whatever the outcome was: it says that the check has been made, not that the file can be
    // read.
    addFlag(eFlagVerified);
}

// Without checkFirst this only reads the remembered flag and does not touch the disk.
bool ContentEntryTrack::isReadable(bool checkFirst)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->isReadable(checkFirst);
    if (checkFirst)
        checkReadability();
    return hasFlag(eFlagReadable);
}

// Checks nothing itself. It takes back the verified flag, so isVerified() answers false until
// checkReadability() has run again.
bool ContentEntryTrack::verify()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->verify();
    removeFlag(eFlagVerified);
    return true;
}

bool ContentEntryTrack::isVerified()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->isVerified();
    return hasFlag(eFlagVerified);
}

int ContentEntryTrack::readFileTag(bool extendedOnly)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->readFileTag(extendedOnly);

    // A copy, because finding the tag format writes the type into the location.
    QV::GP::FileName location(getFileName());
    const std::optional<ETrackTagFormat> format = tagFormatOf(m_app, location);
    // Audio CD tracks and types without tag support keep this code. It is not a failure, so the
    // mark for a tag to be read is cleared for them below.
    int code = eTagResultNotSupported;
    bool exists = false;
    if (!isAudioCDTrack(location))
    {
        exists = QV::GP::FileManager::existsFile(location);
        // A missing file counts as failed, which keeps the mark and lets the tag be read once the
        // file is back.
        code = exists ? eTagResultNotSupported : eTagResultFailed;
        if (exists && format)
        {
            if (std::unique_ptr<TrackTagHandler> reader = TrackTagHandler::create(*format))
                code = reader->readTag(SmartPtr<ContentEntryTrack>(this), extendedOnly, true);
            // A tag can carry the identifier and the stripe.
            if (code == eTagResultDone)
                hasStripe(true);
        }
    }
    // Runs after the reader, so a title from the tag comes first and the file name only fills the
    // gap. It also applies to files without tag support.
    if (exists && !hasTitle())
        setTitle(String(location.getNameBody().c_str()));
    // A read that failed leaves the mark, so that the tag is asked for again later.
    if (code != eTagResultFailed)
        setPersistentFlag(ePersistFlagTagToRead, false);

    if (code == eTagResultDone)
        logPath(Log::eDebug, "ID3-Tags successfully read for %1%.", location);
    else if (code == eTagResultFailed)
        logPath(Log::eWarning, "ID3-Tags could not be read for %1%.", location);
    return code;
}

int ContentEntryTrack::writeFileTag(bool extendedOnly)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->writeFileTag(extendedOnly);

    QV::GP::FileName location(getFileName());
    const std::optional<ETrackTagFormat> format = tagFormatOf(m_app, location);
    if (!QV::GP::FileManager::existsFile(location))
    {
        logPath(Log::eWarning, "ID3-Tags could not be written for %1%.", location);
        return eTagResultFailed;
    }

    // 0 no application data in tags, 1 application data, 2 application data with the stripe.
    int mode = 2;
    // Mode 2 holds when there are no settings or the entry is missing.
    Value setting;
    if (Settings* settings = m_app ? m_app->getSettings() : nullptr;
        settings && settings->getEntry(String(L"Browser.ID3Mode"), setting))
        mode = setting.getInt();

    int code = eTagResultNotSupported;
    // In mode 0 there is no application data to write, so a request for that data alone is already
    // done, whatever the file type.
    if (mode == 0 && extendedOnly)
        code = eTagResultDone;
    else if (format)
    {
        // Mode 0 passes false and false, mode 1 true and false, mode 2 true and true for the
        // application data and the stripe.
        if (std::unique_ptr<TrackTagHandler> writer = TrackTagHandler::create(*format))
            code = writer->writeTag(SmartPtr<ContentEntryTrack>(this), mode > 0, mode == 2, extendedOnly);
    }

    if (code == eTagResultDone)
        logPath(Log::eDebug, "ID3-Tags successfully written for %1%.", location);
    else if (code == eTagResultFailed)
        logPath(Log::eWarning, "ID3-Tags could not be written for %1%.", location);
    else
        logPath(Log::eWarning, "ID3-Tags are not supported for %1%.", location);
    return code;
}

// Returns true at once when a stripe is already there and force is not set. The results are
// collected in local variables first, so a failed or aborted run leaves the track's values as they
// were.
bool ContentEntryTrack::analyze(bool force, const std::atomic<bool>* abort)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->analyze(force, abort);

    ContentEntryTrackAnalyzer* analyzer = getAnalyzer();
    if (!analyzer)
        return false;
    if (!force && hasStripe(false))
        return true;

    const QV::GP::FileName location(getFileName());
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    // Tempo and quality go in as well as out: the analyser starts from the track's own values, and
    // a quality of 1 keeps it from detecting the tempo again.
    float bpm = m_bpm;
    float quality = m_bpmQuality;
    int playTime = 0;
    float perceived = 0.0f;
    float peak = 0.0f;
    int bitRate = 0;

    // Lets onAnalyzerProgress() be called while the analysis runs. The removal stands before the
    // test of the result, so that a failed run does not leave the track registered.
    analyzer->addCallbackSink(this);
    const bool ok =
        analyzer->analyseFile(location, stripe, id, bpm, quality, playTime, perceived, peak, bitRate, abort);
    analyzer->removeCallbackSink(this);
    if (!ok)
        return false;

    // A level that is not a finite number is not known (0), never an infinite gain downstream.
    setPerceivedDB(std::isfinite(perceived) ? perceived : 0.0f);
    setPeakDB(std::isfinite(peak) ? peak : 0.0f);
    setBitRate(bitRate);
    setPlayTime(playTime);
    setBPM(bpm);
    setBPMQuality(quality);
    setForceBPM(true);
    // The order matters: the stripe is stored under the new identifier, the track then gets that
    // identifier, and only then does hasStripe(true) look it up by the track's identifier. Asked
    // earlier, it would look under the old one.
    if (StripeManager* stripes = StripeManager::getInstance())
        stripes->createStripeData(id, stripe);
    setID(id);
    hasStripe(true);
    return true;
}

// Judged by the stripe alone and possibly from the remembered answer; tempo and levels are not
// looked at.
bool ContentEntryTrack::isAnalyzed()
{
    return getTrack()->hasStripe(false);
}

bool ContentEntryTrack::determineTime()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->determineTime();

    ContentEntryTrackAnalyzer* analyzer = getAnalyzer();
    if (!analyzer)
        return false;
    float seconds = 0.0f;
    int bitRate = 0;
    if (!analyzer->determineTime(getFileName(), seconds, bitRate))
    {
        // A file whose time cannot be determined is marked unreadable. A missing analyser, above,
        // leaves the flag alone because it says nothing about the file.
        setReadable(false);
        return false;
    }
    // Cut to whole seconds, not rounded: 215.9 becomes 215.
    setPlayTime(static_cast<int>(seconds));
    setBitRate(bitRate);
    return true;
}

bool ContentEntryTrack::hasStripe(bool checkAgain)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->hasStripe(checkAgain);

    // The second flag tells "no stripe" from "not looked yet", so the stripe file is looked for
    // only once unless the caller asks again.
    if (hasFlag(eFlagStripeKnown) && !checkAgain)
        return hasFlag(eFlagStripe);
    StripeManager* stripes = StripeManager::getInstance();
    if (const TrackID id = getID(); !id.isNull() && stripes && stripes->existsStripeFile(id))
        addFlag(eFlagStripe);
    else
        removeFlag(eFlagStripe);
    // Set for a negative answer too. Code that adds a stripe or changes the identifier must
    // therefore call hasStripe(true).
    addFlag(eFlagStripeKnown);
    // The analysis text names the stripe, so it has to be built again.
    m_analyzeStringDirty = true;
    return hasFlag(eFlagStripe);
}

void ContentEntryTrack::rebuildAnalyzeString()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->rebuildAnalyzeString();

    // Cleared before the text is put together, so that a change arriving during the work sets the
    // mark again and is not lost.
    m_analyzeStringDirty = false;
    if (!hasID())
    {
        m_analyzeString = L"No";
        return;
    }
    auto level = [](float db)
    {
        String text(L"---");
        // 0 stands for a level that is not known. With a stripe, a peak of -0.3 and no perceived
        // level the text is "Stripe, Gain (-0.3 dB, ---)".
        if (db != 0.0f)
            text.format(L"%+4.1f dB", static_cast<double>(db));
        return text;
    };
    String text(hasStripe(false) ? L"Stripe, Gain (" : L"Gain (");
    const TrackLevels levels = getLevels();
    text += level(levels.peakDB);
    text += String(L", ");
    text += level(levels.perceivedDB);
    text += String(L")");
    m_analyzeString = text;
}

// Builds the text only when it is asked for after a change. The reference is to the member, so a
// later rebuild changes the text behind it.
const String& ContentEntryTrack::getAnalyzeString()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->getAnalyzeString();
    if (m_analyzeStringDirty)
        rebuildAnalyzeString();
    return m_analyzeString;
}

void ContentEntryTrack::onAnalyzerProgress(ContentEntryTrackAnalyzer* analyzer, float percent)
{
    // The sinks are told of the track that getTrack() answers.
    ContentEntry::notifyProgress(SmartPtr<ContentEntry>(getTrack()), eContentEntryTaskAnalysis, percent);
}

void ContentEntryTrack::determineSizeInKB()
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->determineSizeInKB();
    // Relies on the remembered flag, so a caller that has just found the file must call
    // setReadable(true) first.
    if (!isReadable(false))
        return;
    QV::GP::FileAttributes attributes;
    // When the attributes cannot be read, the size stays as it was.
    if (QV::GP::FileManager::getFileAttributes(getFileName(), attributes))
        setFileSize(attributes.m_nSize);
}

int ContentEntryTrack::getFileSize(bool announce)
{
    if (ContentEntryTrack* self = getTrack(); self != this)
        return self->getFileSize(announce);
    // A negative size means not known yet; 0 is a valid size and is not measured again.
    if (const int known = m_fileSize; known >= 0)
        return known;
    determineSizeInKB();
    // With announce the caller gets -1 even though the size has just been measured; the value
    // reaches the sinks through the change notice of setFileSize().
    return announce ? -1 : getKnownFileSize();
}
