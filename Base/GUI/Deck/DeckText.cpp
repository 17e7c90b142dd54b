/*
 * Formats the numbers and names that deck forms display, using nothing but the arguments. The
 * numeric texts go through one printf-style helper with a fixed buffer, and the two UTF-8
 * functions shorten text by characters or by bytes.
 */
#include "Base/GUI/Deck/DeckText.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace Base::GUI::Deck::text
{

namespace
{

template <class... Args> std::string format(const char* pattern, Args... args)
{
    // snprintf cuts off whatever exceeds 63 characters, so long results are shortened rather than
    // overflowing.
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, pattern, args...);
    return buffer;
}

} // namespace

std::string clock(float seconds, bool hundredths, const char* prefix)
{
    const unsigned s = unsigned(std::max(seconds, 0.0f));
    const std::string p = prefix;
    if (!hundredths)
        return p + format("%02i:%02i", int(s / 60), int(s % 60));
    // 75.5 s gives 01:15.50. For -0.25 s the clamped part is 00:00 while the hundredths still show
    // 25; abs removes their sign.
    return p + format("%02i:%02i.%02i", int(s / 60), int(s % 60), std::abs(int(seconds * 100.0f) % 100));
}

std::string tempoSlider(float range, int value)
{
    // A range of 0.08 with the slider at 49152, halfway up, gives +4.00%.
    return format("%+6.2f%%", double(range) * (value - 32768) * 100.0 / 32768.0);
}

std::string pitchPercent(float percent)
{
    return format(std::fabs(percent) >= 10.0f ? "%3.0f" : "%3.1f", double(percent));
}

std::string currentTempo(float tempo)
{
    return format("%+5.1f%%", double(tempo) * 100.0 - 100.0);
}

std::string key(float factor)
{
    // Written as a negation so that NaN, which fails both comparisons, also gives the dashes.
    if (!(factor >= 0.5f && factor <= 2.0f))
        return "---";
    return format("%+4.2f", 12.0 * std::log(double(factor)) / std::log(2.0));
}

// Each side has its own slope so that both ends reach about 12 dB: 255 is 127 steps above the
// centre, 0 is 128 steps below it.
float gainDb(int value)
{
    if (value >= 129)
        return float((value - 128) * 0.09448819);
    if (value <= 127)
        return float((128 - value) * -0.09375);
    return 0.0f;
}

std::string gain(int value, bool automatic)
{
    return format(automatic ? "A %+.1f dB" : "%+.1f dB", double(gainDb(value)));
}

std::string bpm(float value)
{
    return format("%6.1f BPM", double(value));
}

std::string beat(double p, double end, double beatMs)
{
    // Whole beats first, then whole bars of four; an unfinished bar is not counted. beatMs must
    // not be 0.
    const int bars = int(end / beatMs) / 4;
    const int n = int(std::fabs(p) / beatMs);
    // With 500 ms beats, 2500 ms is bar 2, beat 2. At -2500 ms the bar counts from 0 instead,
    // giving 1.2 behind the minus sign.
    if (p >= 0)
        return format("%3i.%1i / %3i", n / 4 + 1, n % 4 + 1, bars);
    return format("-%3i.%1i / %3i", n / 4, n % 4 + 1, bars);
}

std::string beatsTo(double distance, double beatMs)
{
    const int n = int(distance / beatMs);
    return format("-%3i.%1i", n / 4, n % 4 + 1);
}

std::string moveCaption(int step)
{
    int numerator = std::abs(step);
    int denominator = 256;
    // Reduces the fraction of a beat: 32/256 becomes 1/8. Stopping at denominator 1 keeps whole
    // beats whole, so 1024 becomes 4.
    while (numerator != 0 && numerator % 2 == 0 && denominator > 1)
    {
        numerator /= 2;
        denominator /= 2;
    }
    if (numerator == 0)
        denominator = 1;
    if (step < 0)
        return denominator == 1 ? format("<< %i", numerator) : format("<< %i/%i", numerator, denominator);
    return denominator == 1 ? format("%i >>", numerator) : format("%i/%i >>", numerator, denominator);
}

std::string cutUTF8(const std::string& text, size_t maxChars)
{
    size_t chars = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        // A continuation byte belongs to the character before it.
        if ((static_cast<unsigned char>(text[i]) & 0xC0) == 0x80)
            continue;
        // Checked at the start of the next character, so the last one kept has all its bytes.
        if (chars == maxChars)
            return text.substr(0, i);
        ++chars;
    }
    return text;
}

std::string fitUTF8(const std::string& text, size_t maxBytes)
{
    if (text.size() <= maxBytes)
        return text;
    size_t end = maxBytes;
    // A continuation byte at the cut means a character would be split, so the cut moves back to
    // that character's first byte. The index is valid because the text is longer than maxBytes.
    while (end > 0 && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

} // namespace Base::GUI::Deck::text
