// The skin's pictures drawn as code: panels with nine-piece borders, buttons and switches with
// their states, LEDs, knob and fader strips with their animation frames, level meters. Every
// picture is drawn into a framework picture (ARGB, alpha kept) with its frames stacked top to
// bottom; the caller files it with the frame count and borders the painter reports.
#pragma once

#include "uia/src/draw/Picture.h"

#include <cstdint>
#include <string>
#include <vector>

namespace tools
{

// What the picture table must say about a painted picture so that the toolkit cuts it right.
struct PictureLayout
{
    uint32_t frames = 1;
    int border = 0; // the fixed edge of a nine-piece picture on all four sides; 0: not resizable
};

// The look of one picture, read from the skin source; colours are 0xAARRGGBB.
struct PictureStyle
{
    std::string kind; // "background", "panel", "button", "toggle", "led", "knob", "fader-track", "fader-cap",
                      // "meter", "tree-icons", "status-icons", "glyphs", "rating", "icons", "fader-strip",
                      // "knob-pointer", "pointer"
    int width = 0;
    int height = 0;
    uint32_t fill = 0xFF2B2D31;
    uint32_t accent = 0xFF3D8BFF;
    int border = 0;
    uint32_t frames = 0;     // knob and meter frames; 0 takes the kind's default
    bool horizontal = false; // a horizontal meter
    bool loudFirst = false;  // meter frames from all segments lit down to none (a value of attenuation)
    bool brightOn = false;   // icon strips: the on frames white, for icons on lit buttons
    bool fromCentre = false; // knobs: the value's arc grows from the top, for knobs centred on their default
    std::string text;        // letter and icon captions, "|" between icons
    std::vector<uint32_t> colours; // a glyph strip's colour per caption, the last repeating
    int needle = 2;          // the needle column of a marker strip
};

class SkinPainter
{
public:
    // False with a message naming the kind when the style cannot be drawn.
    static bool paint(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout,
                      std::string& error);

private:
    static void panel(QV::UIA::Picture& picture, int top, int w, int h, uint32_t fill, int border);
    static void button(QV::UIA::Picture& picture, const PictureStyle& style, bool toggle,
                       PictureLayout& layout);
    static void led(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void knob(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void treeIcons(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void statusIcons(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void faderTrack(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void faderCap(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
    static void meter(QV::UIA::Picture& picture, const PictureStyle& style, PictureLayout& layout);
};

// The caption of a button or toggle with TEXT (SkinDeckPictures.cpp), drawn over its frames.
bool paintButtonCaption(const PictureStyle& style, QV::UIA::Picture& picture, const PictureLayout& layout,
                        std::string& error);

// The deck forms' kinds (SkinDeckPictures.cpp): "letter", "markers", "icons", "hslider".
bool paintLetter(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);
bool paintMarkers(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);
bool paintIcons(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);
bool paintGlyphs(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);
bool paintRating(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout,
                 std::string& error);
bool paintHorizontalSlider(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout,
                           std::string& error);

// The mixer forms' kind (SkinMixerPictures.cpp): "crossfader".
bool paintCrossfader(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);

// The slider looks' kinds (SkinSliderPictures.cpp): "fader-strip", "knob-pointer" and "pointer".
bool paintFaderStrip(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);
bool paintPointer(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, bool round);

// The browser tree's kind (SkinTreePictures.cpp): "node-icons", a frame per icon number of the
// tree's nodes.
bool paintNodeIcons(const PictureStyle& style, QV::UIA::Picture& picture, PictureLayout& layout, std::string& error);

// Colour helpers the painter and the picture fonts share.
uint32_t shade(uint32_t colour, float factor); // brighter above 1, darker below; alpha kept
uint32_t mix(uint32_t a, uint32_t b, float t); // a at 0, b at 1, alpha included
// Blends colour over the pixel with the coverage (0..1) times the colour's alpha.
void blendPixel(QV::UIA::Picture& picture, int x, int y, uint32_t colour, float coverage);

} // namespace tools
