// The texts of a track that a search reads, kept in the form in which a search compares them.
#pragma once

#include "foundation/String.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// Each character upper-cased as String's case-insensitive comparison maps it, then written as
// UTF-8 (the old six-byte form for values beyond Unicode), so that "field contains word,
// ignoring case" becomes a plain byte search for the word in the same form: the encoding is a
// prefix code whose lead bytes never occur inside a character, so a byte match always starts
// and ends on whole characters. The fields follow one another, each ended by a zero byte; no
// field and no word holds a zero, so a match never spans two fields and one byte search
// answers "any field contains". A field with a character the form cannot hold (zero or a
// negative value) is kept empty and marked, and the caller compares that track the slow way.
//
// Plain data: the owning track guards it with its text lock.
class TrackSearchText
{
public:
    // The fields, in the order a bare word tries them.
    enum ESlot : int
    {
        eSlotArtist,
        eSlotTitle,
        eSlotGenre,
        eSlotFile,
        eSlotRelease,
        eSlotLabel,
        eSlotComment,
        eSlotLyrics,
        eSlotComment2,
        eSlotRemixer,
        eSlotProducer,
        eSlotMix,
        eSlotCatalogNo,
        eSlotCount,
        // Every field at once.
        eSlotAll = -1,
    };

    TrackSearchText();
    TrackSearchText(const TrackSearchText&) = delete;
    TrackSearchText& operator=(const TrackSearchText&) = delete;

    void set(int slot, const String& text);
    // The location's full narrow path (UTF-8), compared as it reads once converted to String.
    void setPath(const std::string& path);

    // 1 when the folded word occurs in the slot (in any slot for eSlotAll), 0 when not, -1 when
    // a field that would have to be read is marked.
    int contains(int slot, std::string_view folded) const;
    // The same over a copy of the fields (appendTo) and their marks.
    static int contains(const char* fields, size_t length, std::uint16_t unheld, int slot, std::string_view folded);
    // Where the folded word (not empty) first occurs in the bytes, or null: over the copies of
    // many tracks one after another, a match lies within one track's fields.
    static const char* find(const char* text, size_t length, std::string_view folded);

    // Appends the fields, each ended by its zero byte, to out; returns the marks of the fields
    // that could not be folded. The next change of these texts raises the generation.
    std::uint16_t appendTo(std::string& out)
    {
        out.append(m_text);
        m_copied = true;
        return m_unheld;
    }
    // Rises after a change of texts that appendTo copied: a copy made after reading a value holds
    // every change made before it. Texts nobody copied (a collection being read) change freely.
    static std::uint64_t generation() { return s_generation.load(std::memory_order_acquire); }
    // Appends to changed the texts whose change raised the generation from past `from` up to
    // `to` (a value generation() answered), in order, a text once for each rise. False when
    // the changes are too many to have been kept: the caller then copies every text again.
    static bool changesSince(std::uint64_t from, std::uint64_t to, std::vector<const TrackSearchText*>& changed);

    // Appends the folded form of the characters; false (out then holds a partial form) for a
    // character the form cannot hold.
    static bool fold(const wchar_t* chars, int count, std::string& out);

private:
    size_t begin(int slot) const { return slot == 0 ? 0 : m_ends[static_cast<size_t>(slot) - 1] + 1; }
    void replace(int slot, const std::string& folded, bool held);

    // What a search over every field reads comes first, next to the owner's lock.
    const char* m_data;
    std::uint32_t m_size = 0;
    // One bit per slot whose field could not be folded.
    std::uint16_t m_unheld = 0;
    bool m_copied = false;
    // Where each field's text ends (its zero byte).
    std::array<std::uint32_t, eSlotCount> m_ends;
    std::string m_text;

    static std::atomic<std::uint64_t> s_generation;
};
