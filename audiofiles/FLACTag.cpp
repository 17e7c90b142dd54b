#include "audiofiles/FLACTag.h"

#include "audiofiles/FLACComments.h"
#include "collection/ContentEntryTrack.h"
#include "foundation/Log.h"
#include "foundation/String.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <utility>
#include <vector>

namespace
{

// Reading ranks five steps of 51 (0 to 255) from a small number in COMMENT2.
constexpr int kRankingStep = 51;

// "DATE=" holds a year or an ISO date ("2024", "2024-05", "2024-05-01"); a year alone stands for the
// first of January, as the release date keeps no "unknown" day or month.
void readDate(ContentEntryTrack& track, const char* text)
{
    int year = 0, month = 1, day = 1;
    if (std::sscanf(text, "%4d-%2d-%2d", &year, &month, &day) < 1)
        return;
    if (ContentEntryTrack::packDate(day, month, year) == 0)
        month = day = 1; // a year with a broken month or day keeps the year
    // A year the date cannot hold leaves the stored date rather than clearing it.
    if (ContentEntryTrack::packDate(day, month, year) != 0)
        track.setReleaseDate(day, month, year);
}

std::string dateText(const ContentEntryTrack& track)
{
    int day = 0, month = 0, year = 0;
    track.getReleaseDate(day, month, year);
    char text[16];
    if (day == 1 && month == 1)
        std::snprintf(text, sizeof text, "%04d", year);
    else
        std::snprintf(text, sizeof text, "%04d-%02d-%02d", year, month, day);
    return text;
}

} // namespace

std::string FLACTag::clipComment(const std::string& comment)
{
    const size_t end = std::min({comment.find('\0'), comment.size(), size_t(256)});
    return comment.substr(0, end);
}

int FLACTag::readTag(SmartPtr<ContentEntryTrack> track, bool, bool)
{
    m_track = track;
    if (!m_track || !m_track->hasFileName())
        return 1;
    std::vector<std::string> comments;
    if (!FLACComments::read(m_track->getFileName().getSystemPath(true), comments))
        return 1;
    // "RELEASE=" is what this program writes, "ALBUM=" what other taggers write: the first wins
    // where a file has both, so an album edited here reads back as edited.
    bool releaseSeen = false;
    for (const std::string& comment : comments)
    {
        const std::string text = clipComment(comment);
        Log::log(Log::eDebug, String(text.c_str()));
        // Comment field names are case-insensitive: encoders write "title=" as often as "TITLE=".
        auto valueOf = [&text](const char* prefix) -> const char* {
            const size_t length = std::strlen(prefix);
            return text.size() >= length && strncasecmp(text.c_str(), prefix, length) == 0 ? text.c_str() + length
                                                                                              : nullptr;
        };
        if (const char* v = valueOf("TITLE="))
            m_track->setTitle(String(v));
        else if (const char* v = valueOf("ARTIST="))
            m_track->setArtist(String(v));
        else if (const char* v = valueOf("RELEASE="))
        {
            m_track->setAlbum(String(v));
            releaseSeen = true;
        }
        else if (const char* v = valueOf("ALBUM="))
        {
            if (!releaseSeen)
                m_track->setAlbum(String(v));
        }
        else if (const char* v = valueOf("ORGANIZATION="))
            m_track->setLabel(String(v));
        else if (const char* v = valueOf("GENRE="))
            m_track->setGenre(String(v));
        else if (const char* v = valueOf("COMMENT2="))
            m_track->setRanking(std::atoi(v) * kRankingStep);
        else if (const char* v = valueOf("TRACKNUMBER="))
        {
            // "3", or "3/12" with the count of tracks.
            int number = 0, count = 0;
            if (std::sscanf(v, "%d/%d", &number, &count) >= 1 && number > 0)
                m_track->setTrackNum(number);
            if (count > 0)
                m_track->setTrackNumOf(count);
        }
        else if (const char* v = valueOf("TRACKTOTAL="); v && std::atoi(v) > 0)
            m_track->setTrackNumOf(std::atoi(v));
        else if (const char* v = valueOf("DATE="))
            readDate(*m_track, v);
    }
    return 0;
}

int FLACTag::writeTag(SmartPtr<ContentEntryTrack> track, bool, bool, bool)
{
    m_track = track;
    if (!m_track || !m_track->hasFileName())
        return 1;
    const QV::GP::FileName name = m_track->getFileName();
    if (!prepareWriteTag(name))
        return 1;
    std::vector<std::pair<std::string, std::string>> fields;
    auto text = [&fields](const char* field, const String& value)
    { fields.emplace_back(field, static_cast<const char*>(value)); };
    if (m_track->hasTitle())
        text("TITLE", m_track->getTitle());
    if (m_track->hasArtist())
        text("ARTIST", m_track->getArtist());
    if (m_track->hasAlbum())
        text("RELEASE", m_track->getAlbum());
    if (m_track->hasLabel())
        text("ORGANIZATION", m_track->getLabel());
    if (m_track->hasGenre())
        text("GENRE", m_track->getGenre());
    if (m_track->hasTrackNum())
        fields.emplace_back("TRACKNUMBER", std::to_string(m_track->getTrackNum()));
    if (m_track->hasTrackNumOf())
        fields.emplace_back("TRACKTOTAL", std::to_string(m_track->getTrackNumOf()));
    if (m_track->hasReleaseDate())
        fields.emplace_back("DATE", dateText(*m_track));
    if (m_track->hasRanking())
        fields.emplace_back("COMMENT2",
                            std::to_string((m_track->getRanking() + kRankingStep / 2) / kRankingStep));
    if (!fields.empty() && !FLACComments::write(name.getSystemPath(true), fields))
        return 1;
    closeWriteTag(name);
    return 0;
}
