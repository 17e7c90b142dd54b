// The texts the deck forms show, built from plain numbers so that every rule is one function:
// times, tempo and pitch percent, gain, key, bars and beats, the move bar's captions and the
// UTF-8 cut of titles and genres. Any thread; no state.
#pragma once

#include <string>

namespace Base::GUI::Deck::text
{

// "%02i:%02i" of max(t, 0); with hundredths "%02i:%02i.%02i", the hundredths taken from the
// unclamped t. prefix goes in front ("-" for remaining times and lead-ins).
std::string clock(float seconds, bool hundredths, const char* prefix = "");
// The tempo slider's text: "%+6.2f%%" of range x (value - 32768) x 100 / 32768.
std::string tempoSlider(float range, int value);
// The pitch form's percent: "%3.0f" from a magnitude of 10 on, else "%3.1f".
std::string pitchPercent(float percent);
// "%+5.1f%%" of the tempo factor's change.
std::string currentTempo(float tempo);
// "%+4.2f" semitones of a key factor within 0.5..2, else "---".
std::string key(float factor);
// The gain control (0..255, centre 128) in dB, and its text ("A " in front while automatic).
float gainDb(int value);
std::string gain(int value, bool automatic);
// "%6.1f BPM".
std::string bpm(float value);
// Bar and beat of position p (ms, relative to the grid anchor) and the number of bars to end.
std::string beat(double p, double end, double beatMs);
// Bars and beats to a point distance ms ahead.
std::string beatsTo(double distance, double beatMs);
// A move-bar step (1/256 beat) as its caption: "<< 1/2", "1/8 >>", "4 >>".
std::string moveCaption(int step);
// The first maxChars characters of a UTF-8 text, never cutting inside a character.
std::string cutUTF8(const std::string& text, size_t maxChars);
// The longest start of a UTF-8 text of at most maxBytes bytes that ends on a character boundary.
std::string fitUTF8(const std::string& text, size_t maxBytes);

} // namespace Base::GUI::Deck::text
