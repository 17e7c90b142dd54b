/*
 * Plays generated tracks through a real deck and checks how long they last, how they sound and
 * what a refused file leaves behind. The playback tests encode a sox source, load it, start the
 * deck, then pull blocks until it reports the end; two of these steps write the result back to WAV
 * so that soxi can measure it. All files live in the fixture's temporary folder, and one deck
 * serves every file of a test, so pitch and play state carry over from one load to the next.
 */
#include "DeckFixture.h"

#include "tests/support/LogLines.h"

#include <random>

using namespace deckfixture;

namespace
{

class DeckFormatsTest : public DeckTest
{
protected:
    // Ten seconds of a sweep with noise, in every format the tools make.
    std::filesystem::path make(const std::string& format)
    {
        const auto wav = makeWav("source.wav", 4.0, {"sine", "200-3000", "pinknoise", "vol", "0.5"});
        if (format == "wav")
            return wav;
        const auto out = m_dir / ("track." + format);
        if (format == "aiff")
            tool({"sox", wav.string(), out.string()});
        else if (format == "flac")
            tool({"flac", "-s", "-f", wav.string(), "-o", out.string()});
        else if (format == "flac16384")
        {
            // Named big.flac because the pattern above would give the extension .flac16384. At
            // 44.1 kHz such blocks lie outside FLAC's streamable subset, so the encoder needs
            // --lax.
            const auto big = m_dir / "big.flac";
            tool({"flac", "-s", "-f", "--lax", "--blocksize=16384", wav.string(), "-o", big.string()});
            return big;
        }
        else if (format == "ogg")
            tool({"oggenc", "-Q", wav.string(), "-o", out.string()});
        else if (format == "mp3")
            tool({"lame", "--quiet", "-b", "192", wav.string(), out.string()});
        else if (format == "m4a")
            tool({"ffmpeg", "-v", "error", "-y", "-i", wav.string(), "-c:a", "aac", "-b:a", "192k", out.string()});
        return out;
    }
};

// Each format is loaded, read ahead by the test and rendered to a WAV file whose length and rate
// sox reports; at tempo 1.1 the length is the source's divided by 1.1.
TEST_F(DeckFormatsTest, EveryFormatPlaysToItsEndAtItsLengthAndAtTempo)
{
    struct Case
    {
        std::string format;
        double tolerance; // seconds: whole decoder blocks and the codecs' own padding
    };
    // A deck that ends on a whole decoder block can be off by nearly that block: 16384 / 44100 is
    // about 0.37 s, hence 0.4 for flac16384.
    for (const Case& c : {Case{"wav", 0.03}, Case{"aiff", 0.03}, Case{"flac", 0.12}, Case{"flac16384", 0.4},
                          Case{"ogg", 0.05}, Case{"mp3", 0.08}, Case{"m4a", 0.08}})
    {
        SCOPED_TRACE(c.format);
        const auto file = make(c.format);
        ASSERT_TRUE(load(file));
        EXPECT_NEAR(m_deck.getTimeTotal(), 4.0, c.tolerance);
        m_deck.start();
        // 3000 blocks of 128 frames are about 8.7 s, so the cap only stops a deck that never ends.
        const auto rendered = writeWav("out-" + c.format + ".wav", renderToEnd(3000), 44100);
        EXPECT_EQ(std::stoi(soxi("-r", rendered)), 44100);
        EXPECT_NEAR(std::stod(soxi("-D", rendered)), 4.0, c.tolerance);
        EXPECT_TRUE(m_deck.isFinished());

        ASSERT_TRUE(load(file));
        // No second start() follows this load, so the pass relies on the deck still playing. The
        // expected length is 4.0 / 1.1, about 3.64 s.
        m_deck.setPitch(1.1f);
        const auto faster = writeWav("fast-" + c.format + ".wav", renderToEnd(3000), 44100);
        EXPECT_NEAR(std::stod(soxi("-D", faster)), 4.0 / 1.1, c.tolerance);
        // Pitch outlasts this pass unless reset, and the next format is measured at normal speed
        // first.
        m_deck.setPitch(1.0f);
        m_deck.stop();
    }
}

TEST_F(DeckFormatsTest, WrongInputIsRefusedWithALogLine)
{
    // The fixed seed gives the same bytes in every run.
    std::mt19937 random(7);
    std::string noise(40000, '\0');
    for (char& b : noise)
        b = static_cast<char>(random());
    testsupport::writeFile(m_dir / "noise.wav", noise);
    testsupport::writeFile(m_dir / "noise.bin", noise);
    testsupport::writeFile(m_dir / "text.mp3", std::string(5000, 'x') + "\nnot audio at all\n");
    const auto flac = make("flac");
    const std::string whole = testsupport::readFile(flac);
    // 60 bytes keep the FLAC marker and stream info but no audio.
    testsupport::writeFile(m_dir / "cut.flac", whole.substr(0, 60));
    for (const char* name : {"noise.wav", "noise.bin", "text.mp3", "cut.flac", "missing.wav"})
    {
        SCOPED_TRACE(name);
        LogLines log;
        EXPECT_FALSE(load(m_dir / name));
        EXPECT_FALSE(m_deck.isLoaded());
        EXPECT_EQ(m_deck.getTimeTotal(), 0.0f);
        EXPECT_EQ(m_deck.getBitRate(), -1);
        EXPECT_FALSE(m_deck.fetchDRMProtectionError());
        EXPECT_FALSE(log.m_lines.empty());
        // An empty deck renders silence.
        const auto r = render(4);
        for (float x : r.left)
            ASSERT_EQ(x, 0.0f);
    }
}

// FLAC allows blocks of up to 65,535 samples: the deck's decode buffers never overrun.
TEST_F(DeckFormatsTest, FlacBlocksAboveTheUsualBufferSizeAreDecodedWhole)
{
    const auto wav = makeWav("ramp.wav", 3.0, {"sine", "440"});
    const auto flac = m_dir / "huge.flac";
    tool({"flac", "-s", "-f", "--lax", "--blocksize=65535", wav.string(), "-o", flac.string()});
    ASSERT_TRUE(load(flac));
    m_deck.start();
    const auto r = renderToEnd(2000);
    // 3 s are 132300 samples: two full blocks and 1230 samples of a third, which counts as whole
    // here.
    EXPECT_NEAR(r.size() / 44100.0, 65535 * 3 / 44100.0, 0.05); // whole blocks, the last padded
    double energy = 0;
    for (size_t i = 4410; i < 44100 * 2; ++i)
        energy += r.left[i] * r.left[i];
    // A full-scale sine has a mean square of 0.5. The stretch from 0.1 s to 2 s crosses the first
    // block boundary at sample 65535.
    EXPECT_GT(energy / (44100 * 2 - 4410), 0.1); // the sine, not silence
}

} // namespace
