// The whole-file analysis on fixtures made by sox, flac, metaflac and lame: tempo, loudness
// against metaflac's ReplayGain, peak against sox, the identifier and stripe of a 3-minute track,
// very short, silent, cancelled and longer-than-announced files.
#include "DeckFixture.h"

#include "collection/TrackID.h"
#include "tests/support/LogLines.h"
#include "tests/support/MusicCorpus.h"
#include "tests/support/StyleCorpus.h"

#include <cstdlib>
#include <regex>

namespace
{

using deckfixture::colon;
using engine::deck::AudioDeckBase;

struct Results
{
    QV::GP::ResizableArray<char> stripe;
    TrackID id;
    float bpm = 0.0f;
    float quality = 0.0f;
    int playTime = -1;
    float perceived = -1.0f;
    float peak = -1.0f;
    int bitRate = -2;
};

class Progress : public AudioDeckBase::ProgressFileProcessor
{
public:
    bool onNewFile(const QV::GP::FileName&, int, int) override { return true; }
    bool onFilePercentage(float percent) override
    {
        m_percents.push_back(percent);
        return m_stopAt >= 0.0f && percent >= m_stopAt;
    }
    std::vector<float> m_percents;
    float m_stopAt = -1.0f;
};

class DeckAnalysisTest : public deckfixture::DeckTest
{
protected:
    bool analyse(const std::filesystem::path& file, Results& r, AudioDeckBase::ProgressFileProcessor* progress = nullptr,
                 const std::atomic<bool>* cancel = nullptr)
    {
        return m_deck.analyseFile(QV::GP::FileName(colon(file)), progress, r.stripe, r.id, r.bpm, r.quality,
                                  r.playTime, r.perceived, r.peak, r.bitRate, cancel);
    }

    static std::vector<std::pair<int, int>> pairs(const QV::GP::ResizableArray<char>& stripe)
    {
        std::vector<std::pair<int, int>> out;
        const auto* p = reinterpret_cast<const signed char*>(stripe.getReadBuffer());
        for (uint32_t i = 0; i + 1 < stripe.getSize(); i += 2)
            out.emplace_back(p[i], p[i + 1]);
        return out;
    }

    // A click of 5 ms every half second: 120 BPM. No dither: the silence between stays 0.
    std::filesystem::path clickTrack(const std::string& name, double seconds)
    {
        const auto path = m_dir / name;
        const int repeats = static_cast<int>(seconds / 0.5) - 1;
        tool({"sox", "-D", "-n", "-r", "44100", "-c", "2", "-b", "16", path.string(), "synth", "0.005", "square",
              "100", "pad", "0", "0.495", "repeat", std::to_string(repeats)});
        return path;
    }

    // One bar of 16 steps ('x' a hit) for a kick, a snare, a closed hat and a short bass note, all
    // made by sox, repeated for about 30 seconds. The bass note is a sine at 55 Hz with a soft
    // attack unless `bassSound` gives sox's synth arguments for another.
    std::filesystem::path drumPattern(const std::string& name, double bpm, const char* kick, const char* snare,
                                      const char* hat, const char* bass,
                                      const std::vector<std::string>& bassSound = {"0.2", "sine", "55", "fade",
                                                                                    "0.005", "0.2", "0.1", "vol",
                                                                                    "0.8"})
    {
        tool({"sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", (m_dir / "kick.wav").string(), "synth", "0.25",
              "sine", "150:45", "fade", "0", "0.25", "0.22"});
        tool({"sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", (m_dir / "snare.wav").string(), "synth", "0.15",
              "whitenoise", "lowpass", "6000", "fade", "0", "0.15", "0.14", "vol", "0.6"});
        tool({"sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16", (m_dir / "hat.wav").string(), "synth", "0.05",
              "whitenoise", "highpass", "7000", "fade", "0", "0.05", "0.045", "vol", "0.4"});
        std::vector<std::string> bassArgs = {"sox", "-R", "-n", "-r", "44100", "-c", "1", "-b", "16",
                                             (m_dir / "bass.wav").string(), "synth"};
        bassArgs.insert(bassArgs.end(), bassSound.begin(), bassSound.end());
        tool(bassArgs);
        const double bar = 240.0 / bpm;
        std::vector<std::string> mix = {"sox", "-V1", "-D", "-m"};
        for (const auto& [voice, steps] :
             {std::pair{"kick", kick}, {"snare", snare}, {"hat", hat}, {"bass", bass}})
            for (int s = 0; s < 16; ++s)
                if (steps[s] == 'x')
                    mix.push_back("|sox " + (m_dir / voice).string() + ".wav -p pad " + std::to_string(s * bar / 16));
        const auto barFile = m_dir / (name + "_bar.wav");
        mix.insert(mix.end(), {barFile.string(), "pad", "0", std::to_string(bar), "trim", "0", std::to_string(bar),
                               "gain", "-n", "-1"});
        tool(mix);
        const auto path = m_dir / (name + ".wav");
        tool({"sox", "-D", barFile.string(), "-c", "2", path.string(), "repeat",
              std::to_string(static_cast<int>(30.0 / bar))});
        return path;
    }
};

TEST_F(DeckAnalysisTest, AThreeMinuteClickTrackGivesTempoIdentifierStripeAndLevels)
{
    const auto wav = clickTrack("click.wav", 180.0);
    const auto flac = m_dir / "click.flac";
    tool({"flac", "-s", "-o", flac.string(), wav.string()});

    for (const auto& file : {wav, flac})
    {
        Results r;
        Progress progress;
        ASSERT_TRUE(analyse(file, r, &progress)) << file;
        EXPECT_NEAR(r.bpm, 120.0f, 0.0005f) << file;
        EXPECT_GE(r.quality, 0.5f);
        EXPECT_LE(r.quality, 0.99f);
        EXPECT_EQ(static_cast<unsigned char>(r.id.get(0)), 0);
        EXPECT_EQ(static_cast<unsigned char>(r.id.get(1)), 180);
        EXPECT_EQ(r.playTime, 180);
        // 7,938,000 frames: one pair at frame 0 and every 1,024 frames.
        EXPECT_EQ(r.stripe.getSize(), 2u * 7752u);
        EXPECT_FALSE(m_deck.isLoaded());
        ASSERT_FALSE(progress.m_percents.empty());
        EXPECT_TRUE(std::is_sorted(progress.m_percents.begin(), progress.m_percents.end()));
        EXPECT_GE(progress.m_percents.back(), 99.0f);
    }

    // Loudness as metaflac's ReplayGain has it, peak as sox measures it.
    tool({"metaflac", "--add-replay-gain", flac.string()});
    const auto tag = testsupport::runCommand({"metaflac", "--show-tag=REPLAYGAIN_TRACK_GAIN", flac.string()});
    std::smatch m;
    ASSERT_TRUE(std::regex_search(tag.output, m, std::regex("=([-+0-9.]+)"))) << tag.output;
    const double gain = std::stod(m[1]);
    const auto stat = testsupport::runCommand({"sox", wav.string(), "-n", "stat"});
    std::smatch hi, lo;
    ASSERT_TRUE(std::regex_search(stat.output, hi, std::regex("Maximum amplitude:\\s+([-0-9.]+)")));
    ASSERT_TRUE(std::regex_search(stat.output, lo, std::regex("Minimum amplitude:\\s+([-0-9.]+)")));
    const double peak = std::max(std::fabs(std::stod(hi[1])), std::fabs(std::stod(lo[1])));

    Results r;
    r.quality = 1.0f; // a tempo set by hand: left alone, everything else measured
    r.bpm = 98.5f;
    ASSERT_TRUE(analyse(flac, r));
    EXPECT_EQ(r.bpm, 98.5f);
    EXPECT_EQ(r.quality, 1.0f);
    EXPECT_NEAR(r.perceived, gain + 20.0 * std::log10(65535.0) - 89.0, 0.1);
    EXPECT_NEAR(r.peak, 20.0 * std::log10(1.0 / peak), 0.01);
    EXPECT_EQ(r.playTime, 180);
    EXPECT_GT(r.bitRate, 0);
}

TEST_F(DeckAnalysisTest, DrumPatternsWhoseKicksSkipBeatsReadAtTheirTempo)
{
    // The kicks alone read a backbeat at half tempo and a break at a fraction of it; hats on the
    // off-beat eighths fold best at double tempo unless read as eighths. A slow backbeat's hats on
    // every eighth fold best at its double, and hats on every sixteenth at four thirds of the tempo.
    // A backbeat or a two-step at 130-140 repeats better at half its tempo, which the tempo prior
    // favours, but its hats play its eighths; a slow bass line on the sixteenths puts as many low
    // onsets between the beats of its double as a break does, but its hats play its own eighths.
    struct Case
    {
        const char* name;
        double bpm;
        const char* kick;
        const char* snare;
        const char* hat;
        const char* bass;
    };
    const char* none = "................";
    const Case cases[] = {
        {"backbeat", 110.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", none},
        {"offbeat", 124.0, "x...x...x...x...", none, "..x...x...x...x.", none},
        {"break", 170.0, "x.........x.....", "....x..x.x..x...", "x.x.x.x.x.x.x.x.", none},
        {"slow", 78.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", none},
        {"sixteenths", 152.0, "x......x..x.....", "....x.......x...", "xxxxxxxxxxxxxxxx", none},
        {"fastbackbeat", 137.0, "x.......x.x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", none},
        {"twostep", 132.0, "x......x..x.....", "....x.......x...", "x.x.x.x.x.x.x.x.", none},
        {"bassline79", 79.0, "x.........x.....", "....x..x.x..x...", "x.x.x.x.x.x.x.x.", "x..x..x.x..x..x."},
        {"bassline99", 99.0, "x.........x.....", "....x..x.x..x...", "x.x.x.x.x.x.x.x.", "x..x..x.x..x..x."},
    };
    for (const Case& c : cases)
    {
        Results r;
        ASSERT_TRUE(analyse(drumPattern(c.name, c.bpm, c.kick, c.snare, c.hat, c.bass), r)) << c.name;
        EXPECT_NEAR(r.bpm, c.bpm, 0.05) << c.name;
        EXPECT_GE(r.quality, 0.5f) << c.name;
    }
}

// A kick on every beat and a bass note as punchy and as strong on every off-beat: the low band's
// onsets come on every eighth, so a beat of three eighths repeats as well as one of two, and the
// prior, centred nearer two thirds of the tempo, took it (82.665 BPM at quality 0.99). The listener
// hears the kick; the reading stays there with hats on the off-beats, on every eighth or none
// (low-passed), and its quality says that the onsets cannot tell. Without the bass nothing else
// fits and the quality stays high.
TEST_F(DeckAnalysisTest, AnOffBeatBassAsPunchyAsTheKickLeavesTheBeatOnTheKick)
{
    const char* none = "................";
    const char* beats = "x...x...x...x...";
    const char* offBeats = "..x...x...x...x.";
    const std::vector<std::string> punchy = {"0.25", "sine", "55", "fade", "0", "0.25", "0.22"};
    struct Case
    {
        std::filesystem::path file;
        float minQuality, maxQuality;
    };
    const auto lowPassed = m_dir / "offbeats_lowpass.wav";
    const Case cases[] = {
        {drumPattern("offbeats", 124.0, beats, none, offBeats, offBeats, punchy), 0.5f, 0.7f},
        {drumPattern("eighths", 124.0, beats, none, "x.x.x.x.x.x.x.x.", offBeats, punchy), 0.5f, 0.7f},
        {lowPassed, 0.5f, 0.7f},
        {drumPattern("nobass", 124.0, beats, none, offBeats, none), 0.9f, 0.99f},
    };
    tool({"sox", "-D", (m_dir / "offbeats.wav").string(), lowPassed.string(), "lowpass", "300", "gain", "-n", "-1"});
    for (const Case& c : cases)
    {
        const auto mp3 = c.file.string() + ".mp3";
        tool({"lame", "--silent", "-b", "192", c.file.string(), mp3});
        for (const std::filesystem::path& file : {c.file, std::filesystem::path(mp3)})
        {
            Results r;
            ASSERT_TRUE(analyse(file, r)) << file;
            EXPECT_NEAR(r.bpm, 124.0f, 0.05f) << file;
            EXPECT_GE(r.quality, c.minQuality) << file;
            EXPECT_LE(r.quality, c.maxQuality) << file;
        }
    }
}

TEST_F(DeckAnalysisTest, MusicLikeTracksReadAtTheirBeatAsWavAndAsMp3)
{
    // The onset search alone reads the hip-hop without a backbeat and the pop-rock at half tempo,
    // and the other hip-hop track as MP3 at half its WAV tempo (0, 29, 21); it reads the one-drop
    // and the swung hip-hop at their beat from one format and at its double from the other, and
    // the drum and bass at its tempo as WAV and at a quarter of it as MP3 (14, 28, 22). The onset
    // strength's metrical level decides for both formats alike, with the search's precision.
    for (const int k : {0, 29, 21, 14, 28, 22})
    {
        const musiccorpus::Track t = musiccorpus::make(k, 4, 30.0);
        const auto wav = m_dir / (t.name + ".wav");
        const auto mp3 = m_dir / (t.name + ".mp3");
        ASSERT_TRUE(musiccorpus::writeWav(wav.string(), t));
        tool({"lame", "--silent", "-b", "192", wav.string(), mp3.string()});
        Results w, m;
        ASSERT_TRUE(analyse(wav, w)) << t.name;
        ASSERT_TRUE(analyse(mp3, m)) << t.name;
        EXPECT_NEAR(w.bpm, t.bpm, 0.05) << t.name;
        EXPECT_NEAR(m.bpm, w.bpm, 0.005 * w.bpm) << t.name;
    }
}

TEST_F(DeckAnalysisTest, StylesEasilyReadAtARatioReadAtTheirTempoAsWavAndAsMp3)
{
    // Tracks of the style corpus, a few of each style: four on the floor with an off-beat bass
    // louder than the kick, low-passed and swung, pumped by a side-chain, noisy; half-time drum and
    // bass, noisy and low-passed; one-drop, low-passed, noisy, and dark (no hats, low-passed at
    // 2 kHz, noisy and quiet); swung hip-hop, low-passed; ballads without drums, plain and noisy;
    // pop-rock at 137 and 148 BPM, which the prior reads at half its tempo; straight hip-hop at 97
    // and 92 BPM, noisy, and dark, noisy and quiet, whose kicks fall as a break's do; two-step drum
    // and bass low-passed (read at half or a quarter of its tempo without its hats), dark and
    // quiet, and with an intro without drums. Where the onset
    // search's tempo is no relative of the onset strength's, the latter's, refined, is the beat:
    // the search reads a ballad's plucked notes or a noisy break's hiss at some unrelated tempo.
    for (const int k : {8, 1, 3, 7, 130, 132, 136, 178, 186, 187, 211, 260, 262, 302, 325, 347, 348, 381, 383, 384,
                        401})
    {
        const stylecorpus::Track t = stylecorpus::make(k, 20.0);
        const auto wav = m_dir / (t.name + ".wav");
        const auto mp3 = m_dir / (t.name + ".mp3");
        ASSERT_TRUE(stylecorpus::writeWav(wav.string(), t));
        tool({"lame", "--silent", "-b", "192", wav.string(), mp3.string()});
        Results w, m;
        ASSERT_TRUE(analyse(wav, w)) << t.name;
        ASSERT_TRUE(analyse(mp3, m)) << t.name;
        // Twenty seconds of a noisy break hold fewer beats than the benchmark's half minute: the
        // tempo within 0.2 %, its average error is the benchmark's to show.
        EXPECT_NEAR(w.bpm, t.bpm, 0.002 * t.bpm) << t.name;
        EXPECT_NEAR(m.bpm, w.bpm, 0.005 * w.bpm) << t.name;
    }
}

TEST_F(DeckAnalysisTest, AQuietlyMasteredTrackStillHasItsTempo)
{
    // The same clicks 40 dB down: the detector hears them at full scale, the levels stay as they are.
    const auto loud = clickTrack("loud.wav", 30.0);
    const auto quiet = m_dir / "quiet.wav";
    tool({"sox", "-D", loud.string(), quiet.string(), "vol", "0.01"});
    Results r;
    ASSERT_TRUE(analyse(quiet, r));
    EXPECT_NEAR(r.bpm, 120.0f, 0.05f);
    Results l;
    ASSERT_TRUE(analyse(loud, l));
    EXPECT_NEAR(r.peak - l.peak, 40.0f, 0.2f);
}

TEST_F(DeckAnalysisTest, AFullScaleSquareHasPeakZeroAndFullStripePairs)
{
    // sox's own square is band-limited (it overshoots); this one holds +32767 and -32768.
    std::string raw;
    for (int i = 0; i < 5 * 44100; ++i)
    {
        const int16_t v = (i / 220) % 2 == 0 ? 32767 : -32768;
        raw.append(reinterpret_cast<const char*>(&v), 2).append(reinterpret_cast<const char*>(&v), 2);
    }
    testsupport::writeFile(m_dir / "square.s16", raw);
    const auto wav = m_dir / "square.wav";
    tool({"sox", "-t", "s16", "-r", "44100", "-c", "2", (m_dir / "square.s16").string(), wav.string()});
    Results r;
    ASSERT_TRUE(analyse(wav, r));
    EXPECT_NEAR(r.peak, 0.0f, 0.001f);
    // Full energy all through: 508 envelope values of 15, two to a byte (the first window has
    // only its second half).
    EXPECT_EQ(r.id.get(2) & 0x0f, 0x0f);
    for (int i = 3; i < 256; ++i)
        ASSERT_EQ(static_cast<unsigned char>(r.id.get(i)), 0xff) << i;
    const auto p = pairs(r.stripe);
    ASSERT_GT(p.size(), 200u);
    // The first pair holds frame 0 only; the rest each see both half-waves.
    for (size_t i = 1; i + 1 < p.size(); ++i)
        ASSERT_EQ(p[i], std::make_pair(127, -127)) << i;
}

TEST_F(DeckAnalysisTest, AVeryShortFileGetsOnlyItsSampleCount)
{
    const auto wav = m_dir / "short.wav";
    tool({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", wav.string(), "synth", "1", "sine", "440", "trim",
          "0", "1000s"});
    Results r;
    r.stripe.lossyResize(3);
    std::memcpy(r.stripe.getWriteBuffer(), "abc", 3);
    r.id.set(5, 9);
    ASSERT_TRUE(analyse(wav, r));
    EXPECT_EQ(static_cast<unsigned char>(r.id.get(0)), 3);
    EXPECT_EQ(static_cast<unsigned char>(r.id.get(1)), 232);
    EXPECT_EQ(r.id.get(5), 9);
    EXPECT_EQ(std::string(r.stripe.getReadBuffer(), r.stripe.getSize()), "abc");
    EXPECT_EQ(r.playTime, -1);
    EXPECT_EQ(r.peak, -1.0f);
    EXPECT_FALSE(m_deck.isLoaded());
}

TEST_F(DeckAnalysisTest, SilenceHasNoLevelRatherThanAnInfiniteOne)
{
    const auto wav = m_dir / "silence.wav";
    tool({"sox", "-D", "-r", "44100", "-c", "2", "-n", "-b", "16", wav.string(), "trim", "0", "10"});
    Results r;
    ASSERT_TRUE(analyse(wav, r));
    EXPECT_EQ(r.peak, 0.0f);
    EXPECT_EQ(r.perceived, 0.0f);
    EXPECT_EQ(r.playTime, 10);
    for (const auto& pair : pairs(r.stripe))
        ASSERT_EQ(pair, std::make_pair(0, 0));
}

TEST_F(DeckAnalysisTest, ACancelReturnsFalseAndUnloads)
{
    const auto wav = clickTrack("click.wav", 20.0);
    {
        Results r;
        const std::atomic<bool> cancel{true};
        EXPECT_FALSE(analyse(wav, r, nullptr, &cancel));
        EXPECT_EQ(r.playTime, -1); // nothing of the end results written
        EXPECT_EQ(r.bpm, 0.0f);
        EXPECT_FALSE(m_deck.isLoaded());
    }
    {
        Results r;
        Progress progress;
        progress.m_stopAt = 30.0f;
        EXPECT_FALSE(analyse(wav, r, &progress));
        EXPECT_LT(progress.m_percents.back(), 40.0f);
        EXPECT_EQ(r.peak, -1.0f);
        EXPECT_FALSE(m_deck.isLoaded());
    }
    Results r;
    EXPECT_FALSE(analyse(m_dir / "missing.wav", r));
    EXPECT_EQ(r.playTime, -1);
}

// A track's last block is mostly shorter than the others: a whole file is not reported as cut
// short, while one that really ends early is, by its system path.
TEST_F(DeckAnalysisTest, OnlyAFileThatEndsEarlyIsReportedShort)
{
    const auto wav = makeWav("tone.wav", 3.0, {"sine", "440", "vol", "0.5"});
    struct Case
    {
        const char* name;
        std::vector<std::string> encode; // the tool's arguments before the output file
        double keep;                     // the part of the file's bytes kept
        bool short_;
    } cases[] = {
        {"b4096.flac", {"flac", "-s", "-f", "-b", "4096", "-o"}, 1.0, false},
        {"b1152.flac", {"flac", "-s", "-f", "-b", "1152", "-o"}, 1.0, false},
        {"cut.flac", {"flac", "-s", "-f", "-b", "4096", "-o"}, 0.6, true},
        {"tone.m4a", {"ffmpeg", "-loglevel", "error", "-y", "-i", wav.string(), "-c:a", "aac"}, 1.0, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = m_dir / c.name;
        std::vector<std::string> argv = c.encode;
        argv.push_back(file.string());
        if (argv.front() == "flac")
            argv.push_back(wav.string());
        tool(argv);
        if (c.keep < 1.0)
            std::filesystem::resize_file(file, static_cast<uintmax_t>(
                                                   static_cast<double>(std::filesystem::file_size(file)) * c.keep));
        LogLines log;
        Results r;
        ASSERT_TRUE(analyse(file, r));
        // A cut FLAC is as long as what decodes from its opening on, which its reader tells.
        std::string warning;
        for (const std::string& line : log.m_lines)
            if (line.find("samples its header gives") != std::string::npos ||
                line.find("samples its stream information gives") != std::string::npos)
                warning = line;
        if (c.short_)
        {
            EXPECT_NE(warning.find(file.string() + ": its frames end after "), std::string::npos) << warning;
            EXPECT_LT(r.playTime, 3);
        }
        else
        {
            EXPECT_EQ(warning, "");
            EXPECT_EQ(r.playTime, 3);
        }
    }
}

// The bit rate the analysis hands the collection is what each file really takes per second of
// sound: its bytes over its length for the compressed formats (a FLAC file's, not the decoded
// sound's rate; an M4A's, not "unknown"; an Ogg Vorbis file's, not its encoder's nominal aim), the
// sample format's rate for PCM.
TEST_F(DeckAnalysisTest, EachFormatGivesTheBitRateItReallyTakes)
{
    constexpr double kSeconds = 20.0;
    const auto wav = makeWav("noise.wav", kSeconds, {"pinknoise", "vol", "0.3"});
    struct Case
    {
        const char* name;
        std::vector<std::string> encode; // the tool's arguments; the output file and the input follow
        double tolerance;                // of the file's own rate, for what its headers and tags add
    } cases[] = {
        {"noise.flac", {"flac", "-s", "-f", "-o"}, 0.01},
        {"noise.m4a", {"ffmpeg", "-loglevel", "error", "-y", "-c:a", "aac", "-b:a", "160k"}, 0.03},
        {"noise.mp3", {"lame", "--quiet", "-V", "2"}, 0.01},
        {"noise.ogg", {"oggenc", "-Q", "-q", "3", "-o"}, 0.03},
        {"noise.wav", {}, 0.0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto file = m_dir / c.name;
        if (!c.encode.empty())
        {
            std::vector<std::string> argv = c.encode;
            if (argv.front() == "ffmpeg")
                argv.insert(argv.begin() + 4, {"-i", wav.string()});
            if (argv.front() == "lame")
                argv.push_back(wav.string());
            argv.push_back(file.string());
            if (argv.front() == "flac" || argv.front() == "oggenc")
                argv.push_back(wav.string());
            tool(argv);
        }
        Results r;
        ASSERT_TRUE(analyse(file, r));
        const double own = c.encode.empty() ? 44100.0 * 16 * 2
                                            : static_cast<double>(std::filesystem::file_size(file)) * 8.0 / kSeconds;
        EXPECT_NEAR(r.bitRate, own, own * c.tolerance + 0.5);
        EXPECT_LT(r.bitRate, c.encode.empty() ? 1411201 : 1411200 * 0.9);
    }
}

TEST_F(DeckAnalysisTest, AFileWhoseLengthIsGuessedStaysWithinTheStripe)
{
    // A VBR MP3 without its length frame: the length is guessed from the bit rate of the quiet
    // first frame; whatever the file renders, the stripe stays within the array sized from it.
    const auto wav = m_dir / "rising.wav";
    tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", wav.string(), "synth", "30", "whitenoise", "fade",
          "t", "10", "0"});
    const auto mp3 = m_dir / "rising.mp3";
    tool({"lame", "--silent", "-t", "-V", "0", wav.string(), mp3.string()});
    ASSERT_TRUE(load(mp3));
    const int announced = m_deck.getNumSamples();
    m_deck.unload();
    Results r;
    ASSERT_TRUE(analyse(mp3, r));
    EXPECT_GT(r.stripe.getSize(), 0u);
    EXPECT_EQ(r.stripe.getSize() % 2, 0u);
    EXPECT_LE(r.stripe.getSize(), 2u * static_cast<unsigned>(announced / 1024) + 2048u);
}

} // namespace

// The loudness is read in windows that start where the sound does: silence before a percussive
// track, or an MP3's encoder and decoder delay, no longer moves it (by up to 0.4 dB before); a
// track quieter than where the sound is taken to begin is still measured.
TEST_F(DeckAnalysisTest, TheLoudnessDoesNotMoveWithTheSilenceBeforeTheSound)
{
    const musiccorpus::Track t = musiccorpus::make(29, 4, 30.0);
    const auto wav = m_dir / "track.wav";
    ASSERT_TRUE(musiccorpus::writeWav(wav.string(), t));
    Results plain;
    ASSERT_TRUE(analyse(wav, plain));
    for (const char* lead : {"1105s", "2257s", "3000s"})
    {
        const auto padded = m_dir / (std::string("lead") + lead + ".wav");
        tool({"sox", wav.string(), padded.string(), "pad", lead, "0"});
        Results r;
        ASSERT_TRUE(analyse(padded, r));
        EXPECT_NEAR(r.perceived, plain.perceived, 0.02) << lead;
    }
    const auto mp3 = m_dir / "track.mp3";
    tool({"lame", "--silent", "-b", "320", wav.string(), mp3.string()});
    const auto decoded = m_dir / "decoded.wav";
    tool({"ffmpeg", "-loglevel", "error", "-y", "-i", mp3.string(), "-c:a", "pcm_s16le", decoded.string()});
    Results m, d;
    ASSERT_TRUE(analyse(mp3, m));
    ASSERT_TRUE(analyse(decoded, d));
    EXPECT_NEAR(m.perceived, d.perceived, 0.05) << "the MP3 reads as its audio without the delay";
    EXPECT_NEAR(m.perceived, plain.perceived, 0.15);

    const auto quiet = m_dir / "quiet.wav";
    tool({"sox", wav.string(), quiet.string(), "vol", "0.004"});
    Results q;
    ASSERT_TRUE(analyse(quiet, q));
    EXPECT_NEAR(q.perceived, plain.perceived + 20.0 * std::log10(1.0 / 0.004), 0.5);
}

// The same audio as WAV and as MP3 at three bit rates: the MP3 reads as its decoded audio does
// (another decoder's output without the delay), whatever the encoder's delay and the pre-echo
// before the first hit, which reaches 40 dB below full scale up to a frame before the sound; and
// it reads within what the encoder itself takes off the level (about 0.45 dB at 128 kbps, 0.25 dB
// at 192 kbps) of the WAV. Before, a loud track read up to 0.55 dB quieter than its decoded audio.
TEST_F(DeckAnalysisTest, AnMp3ReadsAsItsDecodedAudioAndNearItsWav)
{
    // Drums, bass and chords made by sox, mastered to 0.1 dB below full scale.
    const auto drums = drumPattern("drums", 120.0, "x...x...x...x...", "....x.......x...", "x.x.x.x.x.x.x.x.",
                                   "x.....x...x.....");
    const auto chords = m_dir / "chords.wav";
    tool({"sox", "-n", "-r", "44100", "-c", "2", "-b", "16", chords.string(), "synth", "2", "pluck", "C4", "pluck",
          "E4", "pluck", "G4", "pluck", "B4", "vol", "0.5", "repeat", "15"});
    const auto band = m_dir / "band.wav";
    tool({"sox", "-m", drums.string(), chords.string(), band.string(), "gain", "-n", "-0.1"});
    // A loud master driven into a soft clipper.
    const auto master = m_dir / "master.wav";
    ASSERT_TRUE(musiccorpus::writeWav(master.string(), musiccorpus::make(0, 1, 30.0)));
    // Speech-like: bursts of band-limited noise with pauses.
    const auto burst = m_dir / "burst.wav";
    tool({"sox", "-n", "-r", "44100", "-c", "1", "-b", "16", burst.string(), "synth", "0.22", "pinknoise",
          "bandpass", "1000", "1.5q", "tremolo", "4", "60", "fade", "0.02", "0.22", "0.05", "pad", "0", "0.18"});
    const auto speech = m_dir / "speech.wav";
    tool({"sox", burst.string(), "-c", "2", speech.string(), "repeat", "70", "gain", "-n", "-3"});

    const struct
    {
        const char* kbps;
        double fromWav;
    } rates[] = {{"128", 0.6}, {"192", 0.35}, {"320", 0.15}};
    for (const auto& wav : {band, master, speech})
    {
        Results w;
        ASSERT_TRUE(analyse(wav, w));
        for (const auto& rate : rates)
        {
            SCOPED_TRACE(wav.filename().string() + " at " + rate.kbps + " kbps");
            const auto mp3 = m_dir / (wav.stem().string() + rate.kbps + ".mp3");
            tool({"lame", "--silent", "-b", rate.kbps, wav.string(), mp3.string()});
            const auto decoded = m_dir / (wav.stem().string() + rate.kbps + "-decoded.wav");
            tool({"ffmpeg", "-loglevel", "error", "-y", "-i", mp3.string(), "-c:a", "pcm_s16le", decoded.string()});
            Results m, d;
            ASSERT_TRUE(analyse(mp3, m));
            ASSERT_TRUE(analyse(decoded, d));
            EXPECT_NEAR(m.perceived, d.perceived, 0.05);
            EXPECT_NEAR(m.perceived, w.perceived, rate.fromWav);
        }
    }
}
