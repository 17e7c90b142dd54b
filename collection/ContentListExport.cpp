/*
 * Writes the tracks of a content list out in two forms: an XHTML table with the columns the caller
 * picks, and a compact XML document with one element per track. The page is built whole in one
 * string, header row first and then a row for each track, and goes to disk only after the list
 * lock is released. The cell helpers append to that string, and text from tracks passes through
 * one escaping routine on its way in. The XML form hands escaping and storing to the document
 * class and leaves out fields that are not set.
 */
#include "collection/ContentList.h"

#include "collection/ContentEntryTrack.h"
#include "collection/ContentListHistory.h"
#include "foundation/Log.h"
#include "foundation/STFEntry.h"
#include "gp/src/AtomicFileStorage.h"
#include "gp/src/FileTypeManager.h"
#include "gp/src/ShownPath.h"
#include "qvxml/src/Atom.h"
#include "qvxml/src/Document.h"
#include "qvxml/src/Node.h"

#include <cstdarg>
#include <cstdio>
#include <string>

namespace
{

// These lines go out unescaped, inside a markup comment within the style element, so none of them
// may hold two hyphens in a row: XML forbids that inside a comment.
const char* const kStyleSheet[] = {
    "body {",
    "margin: 10px;",
    "}",
    "body, th, td, p, div, li {",
    "font-family: Verdana, Arial, Helvetica, sans-serif;",
    "font-size: 11px;",
    "}",
    "h1 {",
    "font-size: 18px;",
    "font-weight: bold;",
    "}",
    "table.border {",
    "border: 1px solid #666666;",
    "border-collapse: collapse;",
    "}",
    "th {",
    "font-weight: bold;",
    "vertical-align: top;",
    "padding: 5px;",
    "text-align: left;",
    "background: #990000;",
    "border-right: 1px solid #FFFFFF;",
    "color: #FFFFFF;",
    "}",
    "td {",
    "vertical-align: top;",
    "padding: 5px;",
    "text-align: left;",
    "border-top: 1px solid #666666;",
    "border-right: 1px solid #666666;",
    "}",
    "td.key {",
    "background: #CCCCCC;",
    "font-weight: bold;",
    "}",
};

// The header text of a column of the page; null for a column the page leaves out.
const char* headerOf(int column)
{
    // The cases must match those of appendCell. A column with a header but no cell, or the
    // reverse, would shift the later cells of each row under the wrong headers. Status, Mix,
    // CatalogNo and None have neither.
    switch (column)
    {
    case eContentListColumnNumber:
        return "#";
    case eContentListColumnTitle:
        return "Title";
    case eContentListColumnArtist:
        return "Artist";
    case eContentListColumnTime:
        return "Time";
    case eContentListColumnBPM:
        return "BPM";
    case eContentListColumnTrack:
        return "Track";
    case eContentListColumnRelease:
        return "Release";
    case eContentListColumnLabel:
        return "Label";
    case eContentListColumnGenre:
        return "Genre";
    case eContentListColumnKey:
        return "Key";
    case eContentListColumnComment:
        return "Comment";
    case eContentListColumnLyrics:
        return "Lyrics";
    case eContentListColumnComment2:
        return "Comment2";
    case eContentListColumnFile:
        return "File";
    case eContentListColumnAnalyzed:
        return "Analyzed (Peak, Perceived)";
    case eContentListColumnRemixer:
        return "Remixer";
    case eContentListColumnProducer:
        return "Producer";
    case eContentListColumnReleaseDate:
        return "Release Date";
    case eContentListColumnBitrate:
        return "Bitrate";
    case eContentListColumnRating:
        return "Rating";
    case eContentListColumnPlayCount:
        return "Play Count";
    case eContentListColumnLastPlayed:
        return "Last Played";
    case eContentListColumnImportDate:
        return "Import Date";
    case eContentListColumnStartTime:
        return "Start Time";
    case eContentListColumnDuration:
        return "Duration";
    case eContentListColumnDeck:
        return "Deck";
    default:
        return nullptr;
    }
}

// Meant for numbers and short fixed text: the result is cut at 255 characters and nothing is
// escaped, so text from a track belongs in appendEscaped instead.
void appendf(std::string& out, const char* format, ...)
{
    char buffer[256];
    va_list args;
    va_start(args, format);
    // vsnprintf returns the length the full text would need, not what it stored, and a negative
    // value on failure. A text of 300 characters returns 300 while the buffer holds 255 and the
    // terminator, hence the clamp; a failure appends nothing.
    const int length = std::vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    if (length > 0)
        out.append(buffer, static_cast<size_t>(length) < sizeof buffer ? length : sizeof buffer - 1);
}

// The page is declared ISO-8859-1: Latin-1 characters go in as bytes, every other character as
// a numeric reference, and markup characters as entities, so any title keeps the page
// well-formed. Characters XML does not allow become U+FFFD.
void appendEscaped(std::string& out, const String& text)
{
    const wchar_t* chars = text.getBuffer();
    const int length = text.getLength();
    for (int i = 0; i < length; ++i)
    {
        // The wide type lets one value hold a joined surrogate pair even where wchar_t has 16
        // bits. A negative wchar_t turns into a huge number and fails the range check below.
        unsigned long c = static_cast<unsigned long>(chars[i]);
        // Text taken from UTF-16 may hold surrogate pairs.
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < length)
        {
            // A high surrogate is joined only with a low one directly after it. Either half on its
            // own keeps its value, which the check below refuses, and so becomes U+FFFD.
            const unsigned long low = static_cast<unsigned long>(chars[i + 1]);
            if (low >= 0xDC00 && low <= 0xDFFF)
            {
                // For example 0xD83C followed by 0xDFB5 gives 0x10000 + 0xF000 + 0x3B5 = 0x1F3B5,
                // written as the single reference number 127925. The index then steps over the low
                // half, which would otherwise come out again as U+FFFD.
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                ++i;
            }
        }
        // These are the ranges XML 1.0 permits. A numeric reference would not help a forbidden
        // character, since XML refuses it in that form too, so it has to be replaced before the
        // switch.
        const bool allowed = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0xD7FF) ||
                             (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            c = 0xFFFD;
        switch (c)
        {
        case '&':
            out += "&amp;";
            break;
        case '<':
            out += "&lt;";
            break;
        case '>':
            out += "&gt;";
            break;
        case '"':
            out += "&quot;";
            break;
        default:
            // The range 0x80 to 0x9F is kept out of the bytes although it lies below 0x100; it
            // goes out as references, as does anything above 0xFF. The euro sign, 0x20AC, becomes
            // reference number 8364.
            if (c < 0x80 || (c >= 0xA0 && c <= 0xFF))
                out += static_cast<char>(c);
            else
                appendf(out, "&#%lu;", c);
            break;
        }
    }
}

// Callers pass raw text. Text escaped beforehand would have its ampersands escaped again and show
// entities to the reader.
void appendTextCell(std::string& out, const String& text)
{
    out += "<td>";
    appendEscaped(out, text);
    out += "</td>\n";
}

// An unset date still gets an empty cell, which keeps the rest of the row under its headers. A set
// one is padded so that dates line up, as in 2024/03/07.
void appendDateCell(std::string& out, bool set, int packed)
{
    if (!set)
    {
        out += "<td></td>\n";
        return;
    }
    int day = 0;
    int month = 0;
    int year = 0;
    ContentEntryTrack::unpackDate(packed, day, month, year);
    appendf(out, "<td>%04i/%02i/%02i</td>\n", year, month, day);
}

// Gives "No" for a track without an ID, otherwise peak and perceived level in the order the column
// header names them, with dashes for a missing one. A stripe and a peak of -0.3 alone read
// "Stripe, (-0.3 dB,  --- )".
String analysisText(ContentEntryTrack& track)
{
    if (!track.hasID())
        return String("No");
    std::string text = track.hasStripe(false) ? "Stripe, (" : "(";
    if (track.hasPeakDB())
        appendf(text, "%+4.1f dB", track.getPeakDB());
    else
        text += " --- ";
    text += ", ";
    if (track.hasPerceivedDB())
        appendf(text, "%+4.1f dB", track.getPerceivedDB());
    else
        text += " --- ";
    text += ")";
    return String(text.c_str());
}

// Whole seconds as a history cell shows them: hours only when there are any.
void appendSeconds(std::string& out, float value)
{
    // The cast drops the fraction toward zero: 3725.9 becomes 3725 and reads 1:02:05, while -0.5
    // becomes 0 and reads 00:00. Dashes appear from -1 downwards, and 3599 is the last value
    // without hours, 59:59.
    const int seconds = static_cast<int>(value);
    if (seconds < 0)
        out += "---";
    else if (seconds > 3599)
        appendf(out, "%d:%02d:%02d", seconds / 3600, seconds / 60 % 60, seconds % 60);
    else
        appendf(out, "%02d:%02d", seconds / 60, seconds % 60);
}

// The history's own columns; other lists have no cells for them.
void appendHistoryCell(std::string& out, int position, const ContentListHistory* history, int column)
{
    float startTime = 0.0f;
    int startDate = 0;
    float duration = 0.0f;
    int deck = -1;
    // Returns before any cell is opened, so nothing half written is left in the row when there is
    // no history or no data for this position.
    if (!history || !history->getExtendedData(position, startTime, startDate, duration, deck))
        return;
    switch (column)
    {
    case eContentListColumnStartTime:
    {
        out += "<td>";
        // A packed date of 0 means no date and leaves the part before the space empty. One that
        // unpacks to an impossible year, month or day shows dashes, and the time follows in either
        // case.
        if (startDate != 0)
        {
            int day = 0;
            int month = 0;
            int year = 0;
            ContentEntryTrack::unpackDate(startDate, day, month, year);
            if (year == 0 || month > 12 || day > 31)
                out += "---";
            else
                appendf(out, "%d/%d/%d", year, month, day);
        }
        out += " ";
        appendSeconds(out, startTime);
        out += "</td>\n";
        break;
    }
    case eContentListColumnDuration:
        out += "<td>";
        appendSeconds(out, duration);
        out += "</td>\n";
        break;
    case eContentListColumnDeck:
        // Decks count from 0, so 0 reads "Deck A" and 2 reads "Deck C". A negative deck, the
        // preset above, gives an empty cell.
        if (deck >= 0)
            appendf(out, "<td>Deck %c</td>\n", 'A' + deck);
        else
            out += "<td></td>\n";
        break;
    default:
        break;
    }
}

// Apart from the history columns, each column handled here writes exactly one cell, empty when the
// value is missing. Skipping the cell instead would pull the rest of the row to the left.
void appendCell(std::string& out, int position, ContentEntryTrack& track, int column,
                const ContentListHistory* history)
{
    switch (column)
    {
    case eContentListColumnNumber:
        // The position counts entries of other types too, and those get no row, so the numbers on
        // the page can have gaps.
        appendf(out, "<td>%i</td>\n", position + 1);
        break;
    case eContentListColumnTitle:
        appendTextCell(out, track.getTitle());
        break;
    case eContentListColumnArtist:
        appendTextCell(out, track.getArtist());
        break;
    case eContentListColumnTime:
    {
        // Minutes are not wrapped into hours: a long mix reads 75:03.
        const int seconds = track.getPlayTime();
        if (seconds >= 0)
            appendf(out, "<td>%02i:%02i</td>\n", seconds / 60, seconds % 60);
        else
            out += "<td></td>\n";
        break;
    }
    case eContentListColumnBPM:
        // The quality decides, not the value: at 0.01 or below the cell stays empty even if getBPM
        // returns a number. The XML export tests the BPM value itself, so the two outputs can
        // differ for one track.
        if (track.getBPMQuality() > 0.01f)
            appendf(out, "<td>%5.2f</td>\n", track.getBPM());
        else
            out += "<td></td>\n";
        break;
    case eContentListColumnTrack:
        if (track.hasTrackNum())
            appendf(out, "<td>%i</td>\n", track.getTrackNum());
        else
            out += "<td></td>\n";
        break;
    case eContentListColumnRelease:
        appendTextCell(out, track.getAlbum());
        break;
    case eContentListColumnLabel:
        appendTextCell(out, track.getLabel());
        break;
    case eContentListColumnGenre:
        appendTextCell(out, track.getGenre());
        break;
    case eContentListColumnKey:
        appendTextCell(out, String(track.getKey()));
        break;
    case eContentListColumnComment:
        appendTextCell(out, track.getComment());
        break;
    case eContentListColumnLyrics:
        appendTextCell(out, track.getKeyLyrics());
        break;
    case eContentListColumnComment2:
        // getRating returns text, shown here as it stands; the stars of the Rating column come
        // from getRanking, a separate number.
        appendTextCell(out, track.getRating());
        break;
    case eContentListColumnFile:
        appendTextCell(out, String(QV::GP::shownPath(track.getFileName()).c_str()));
        break;
    case eContentListColumnAnalyzed:
        appendTextCell(out, analysisText(track));
        break;
    case eContentListColumnRemixer:
        appendTextCell(out, track.getRemixer());
        break;
    case eContentListColumnProducer:
        appendTextCell(out, track.getProducer());
        break;
    case eContentListColumnReleaseDate:
        appendDateCell(out, track.hasReleaseDate(), track.getReleaseDatePacked());
        break;
    case eContentListColumnBitrate:
        if (track.hasBitRate())
            appendf(out, "<td>%i</td>\n", track.getBitRate());
        else
            out += "<td></td>\n";
        break;
    case eContentListColumnRating:
    {
        // Each full 51 makes one star: 50 gives none, 102 gives two, 255 gives five. The guard
        // below matters because a negative count cast to size_t would ask for an enormous string.
        const int stars = track.getRanking() / 51;
        appendTextCell(out, String(std::string(stars > 0 ? static_cast<size_t>(stars) : 0, '*').c_str()));
        break;
    }
    case eContentListColumnPlayCount:
        appendf(out, "<td>%i</td>\n", track.getPlayCount());
        break;
    case eContentListColumnLastPlayed:
        appendDateCell(out, track.hasLastPlayedDate(), track.getLastPlayedDatePacked());
        break;
    case eContentListColumnImportDate:
        appendDateCell(out, track.hasImportDate(), track.getImportDatePacked());
        break;
    case eContentListColumnStartTime:
    case eContentListColumnDuration:
    case eContentListColumnDeck:
        appendHistoryCell(out, position, history, column);
        break;
    default:
        // Columns the page leaves out.
        break;
    }
}

} // namespace

// Columns appear in the order given, and one listed twice appears twice. A list without tracks
// still yields a page, with the header row only. False means the file could not be created or
// stored, which is also logged.
bool ContentList::writeHTML(QV::GP::FileName& file, std::vector<EContentListColumns>& columns)
{
    std::string page;
    const String listName(m_fileName.getName().c_str());
    page += "<?xml version=\"1.0\" encoding=\"iso-8859-1\"?><!DOCTYPE html PUBLIC \"-//W3C//DTD XHTML 1.0 "
            "Transitional//EN\" \"http://www.w3.org/TR/xhtml1/DTD/xhtml1-transitional.dtd\">\n";
    page += "<html xmlns=\"http://www.w3.org/1999/xhtml\">\n<head>\n<title>Track List ";
    appendEscaped(page, listName);
    page += "</title>\n<style type=\"text/css\">\n<!--\n";
    for (const char* line : kStyleSheet)
        page += std::string(line) + "\n";
    // The meta element is closed so that the page stays well-formed XML.
    page += "-->\n</style>\n<meta http-equiv=\"Content-Type\" content=\"text/html; charset=iso-8859-1\" />\n";
    page += "</head>\n<body bgcolor=\"#ffffff\">\n<h1>Track List: ";
    appendEscaped(page, listName);
    page += "</h1>\n<table cellpadding=\"0\" cellspacing=\"0\" class=\"border\" width=\"100px\">\n<tr>\n";
    for (EContentListColumns column : columns)
        if (const char* header = headerOf(column))
            page += std::string("<th>") + header + "</th>\n";
    page += "</tr>\n";
    {
        // The lock spans the count and the rows, so that positions stay valid while they are
        // walked. Its scope ends before the file is opened, which keeps slow disk work from
        // holding up other users of the list.
        ModelLock lock(this, false);
        // Null for other list types, which makes appendHistoryCell write nothing.
        const auto* history = getContentListType() == eContentListTypeProtocol
                                  ? dynamic_cast<const ContentListHistory*>(this)
                                  : nullptr;
        const int count = getEntryCount();
        for (int position = 0; position < count; ++position)
        {
            // The type check is what makes the static_cast below valid; dropping it would treat
            // other entries as tracks.
            SmartPtr<ContentEntry> entry = getEntry(position);
            if (!entry || entry->getEntryType() != eContentEntryTypeTrack)
                continue;
            auto& track = static_cast<ContentEntryTrack&>(*entry);
            page += "<tr>\n";
            for (EContentListColumns column : columns)
                appendCell(page, position, track, column, history);
            page += "</tr>\n";
        }
    }
    page += "</table>\n</body>\n</html>\n";

    // Replaced as a whole: a failed write leaves an earlier page as it was.
    QV::GP::AtomicFileStorage storage;
    if (!storage.open(file))
    {
        Log::logf(Log::eError, L"Track list: cannot create %ls",
                  String(file.getSystemPath(true).c_str()).getBuffer());
        return false;
    }
    // A short write, as on a full disk, counts as failure. The commit is then not attempted,
    // because the condition below stops at the first failed half, so a partial page never takes
    // the place of an earlier one.
    const bool written = storage.write(page.data(), static_cast<uint32_t>(page.size())) == page.size();
    if (!written || !storage.commit())
    {
        storage.close();
        Log::logf(Log::eError, L"Track list: cannot write %ls",
                  String(file.getSystemPath(true).c_str()).getBuffer());
        return false;
    }
    return true;
}

// Each track becomes one element whose attributes are its fields. A field that is not set gets no
// attribute, so a reader can tell it from one with a value.
bool ContentList::exportSimplifiedTracklist(const QV::GP::FileName& file)
{
    QV::XML::Document document;
    QV::XML::Node root;
    if (!document.create(STF::Entry::sc_strRootNodeTag) || !document.getRoot(root))
        return false;
    root.addAttribute(STF::Entry::sc_strEntryTitleAttr, m_fileName.getNameBody().c_str());
    {
        ModelLock lock(this, false);
        // The search visits track entries only and ends at a negative position, so the cast below
        // needs no type check of its own as the one in writeHTML does.
        for (int position = getFirst(eContentEntryTypeTrack); position >= 0;
             position = getNext(position, eContentEntryTypeTrack))
        {
            SmartPtr<ContentEntry> entry = getEntry(position);
            if (!entry)
                continue;
            const auto& track = static_cast<const ContentEntryTrack&>(*entry);
            QV::XML::Node node;
            root.addChild(STF::Entry::sc_strEntryNodeTag, "", &node);
            // Holds the node by reference and therefore belongs inside the loop, next to the node
            // of the current track.
            const auto addText = [&node](const char* name, bool set, const String& text)
            {
                if (set)
                    node.addAttribute(name, static_cast<const char*>(text));
            };
            addText(STF::Entry::sc_strEntryTitleAttr, track.hasTitle(), track.getTitle());
            addText(STF::Entry::sc_strEntryArtistAttr, track.hasArtist(), track.getArtist());
            addText(STF::Entry::sc_strEntryLabelAttr, track.hasLabel(), track.getLabel());
            addText(STF::Entry::sc_strEntryMixAttr, track.hasMix(), track.getMix());
            addText(STF::Entry::sc_strEntryGenreAttr, track.hasGenre(), track.getGenre());
            addText(STF::Entry::sc_strEntryAlbumAttr, track.hasAlbum(), track.getAlbum());
            QV::XML::Atom number;
            // A BPM of 0 or less counts as unknown and is left out, whereas a play time of 0 is
            // still written below and only a negative one is dropped.
            if (track.getBPM() > 0.0f)
            {
                number.setFloat(track.getBPM());
                node.addAttribute(STF::Entry::sc_strEntryBPMAttr, number);
            }
            if (track.getPlayTime() >= 0)
            {
                // The duration goes out as plain seconds, not as the minutes and seconds of the
                // page.
                number.setFloat(static_cast<float>(track.getPlayTime()));
                node.addAttribute(STF::Entry::sc_strEntryDurationAttr, number);
            }
            addText(STF::Entry::sc_strEntryCatalogNrAttr, track.hasCatalogNo(), track.getCatalogNo());
            if (track.hasFileName())
                node.addAttribute(STF::Entry::sc_strEntrySourceAttr, track.getFileName().getFull().c_str());
        }
    }
    // The extension and type are set on a copy because the caller's name is const. The caller's
    // object keeps its old extension, so it may not name the file that was written.
    QV::GP::FileName output(file);
    output.setNameExt("stf", false);
    output.setType(QV::GP::FileTypeManager::getStdType(QV::GP::eFT_UNKNOWN));
    // The writer replaces the file as a whole and logs what failed.
    return document.write(output);
}
