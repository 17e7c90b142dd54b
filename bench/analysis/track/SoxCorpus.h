// A second tempo corpus built by sox alone: one-shot click, kick, hi-hat, snare and bass sounds
// made with its synthesiser, placed into one bar by padding and mixing, and the bar repeated.
// Six patterns at six tempi each from 70 to 180 BPM, half of the patterns with hats on the
// sixteenths swung on some tempi.
#pragma once

#include "bench/support/BenchSupport.h"

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

namespace soxcorpus
{

struct Pattern
{
    const char* name;
    double firstBpm;   // the six tempi run from here in steps of 20 BPM
    const char* kick;  // 16 steps a bar, 'x' a hit
    const char* snare;
    const char* hat;
    const char* click;
    const char* bass;
    bool swingable; // hats on the sixteenths: swung on every second tempo
};

inline const std::vector<Pattern>& patterns()
{
    static const std::vector<Pattern> p = {
        {"click", 71, "................", "................", "................", "x...x...x...x...",
         "................", false},
        {"fourfloor", 74, "x...x...x...x...", "................", "..x...x...x...x.", "................",
         "..x...x...x...x.", false},
        {"backbeat", 77, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................",
         "................", false},
        {"swing16", 72, "x......x..x.....", "....x.......x...", "xxxxxxxxxxxxxxxx", "................",
         "................", true},
        {"bassline", 79, "x.........x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", "................",
         "x..x..x.x..x..x.", false},
        {"breaks", 75, "x.........x.....", "....x..x.x..x...", "xxxxxxxxxxxxxxxx", "................",
         "................", true},
    };
    return p;
}

struct Track
{
    std::string name;
    double bpm;
    std::filesystem::path file;
};

class Builder
{
public:
    explicit Builder(std::filesystem::path dir) : m_dir(std::move(dir)) {}

    // The one-shot sounds; false when sox fails.
    bool makeSounds()
    {
        return sound("kick", {"synth", "0.25", "sine", "150:45", "fade", "0", "0.25", "0.22"}) &&
               sound("snare", {"synth", "0.15", "whitenoise", "lowpass", "6000", "fade", "0", "0.15", "0.14",
                               "vol", "0.6"}) &&
               sound("hat", {"synth", "0.05", "whitenoise", "highpass", "7000", "fade", "0", "0.05", "0.045",
                             "vol", "0.4"}) &&
               sound("click", {"synth", "0.005", "square", "1000"}) &&
               sound("bass", {"synth", "0.2", "sine", "55", "fade", "0.005", "0.2", "0.1", "vol", "0.8"});
    }

    // Pattern p at tempo index k (0 to 5), `seconds` long; an empty file name when sox fails.
    Track make(const Pattern& p, int k, double seconds)
    {
        Track t;
        t.bpm = p.firstBpm + 20.0 * k;
        const double swing = p.swingable && k % 2 == 1 ? 0.25 : 0.0;
        t.name = std::string(p.name) + "_" + std::to_string(static_cast<int>(t.bpm)) + (swing > 0 ? "_swing" : "");
        const double bar = 4.0 * 60.0 / t.bpm;
        const double step = bar / 16.0;
        std::vector<std::string> mix = {"sox", "-V1", "-D", "-m"};
        const std::pair<const char*, const char*> voices[] = {
            {"kick", p.kick}, {"snare", p.snare}, {"hat", p.hat}, {"click", p.click}, {"bass", p.bass}};
        for (const auto& [voice, steps] : voices)
        {
            for (int s = 0; s < 16; ++s)
            {
                if (steps[s] != 'x')
                    continue;
                const double at = s * step + (s % 2 == 1 ? swing * step : 0.0);
                char pad[32];
                std::snprintf(pad, sizeof pad, "%.6f", at);
                mix.push_back("|sox " + (m_dir / voice).string() + ".wav -p pad " + pad);
            }
        }
        const std::string barFile = (m_dir / (t.name + "_bar.wav")).string();
        char length[32];
        std::snprintf(length, sizeof length, "%.6f", bar);
        mix.insert(mix.end(), {barFile, "pad", "0", length, "trim", "0", length, "gain", "-n", "-1"});
        t.file = m_dir / (t.name + ".wav");
        const int repeats = static_cast<int>(seconds / bar);
        if (!benchsupport::runTool(mix) ||
            !benchsupport::runTool({"sox", "-D", barFile, "-c", "2", t.file.string(), "repeat",
                                    std::to_string(std::max(repeats - 1, 0))}))
            t.file.clear();
        std::filesystem::remove(barFile);
        return t;
    }

private:
    bool sound(const std::string& name, std::vector<std::string> effects)
    {
        std::vector<std::string> argv = {"sox", "-D",           "-n", "-r", "44100", "-c", "1", "-b", "16",
                                         (m_dir / name).string() + ".wav"};
        argv.insert(argv.end(), effects.begin(), effects.end());
        return benchsupport::runTool(argv);
    }

    std::filesystem::path m_dir;
};

} // namespace soxcorpus
