// The pitch faders beside the decks, built from the skin the build made, and the pictures every
// slider preset names.
#include "DeckFixture.h"

#include "Base/GUI/Deck/DeckPitchForm.h"
#include "kgl/src/PictureManager_KGL.h"

using namespace decktest;
using Base::GUI::Deck::DeckPitchForm;

TEST_F(DeckFormTest, BothPitchFormsLoadWithTheirHandleFaderAndShowTheTempoChange)
{
    struct Case
    {
        uint32_t resource;
        Base::GUI::Deck::eDisplayMode mode;
        int sliderHeight;
        uint32_t handleBorder;
    };
    for (const Case& c :
         {Case{94, Base::GUI::Deck::eDisplayModeBig, 192, 9}, Case{95, Base::GUI::Deck::eDisplayModeSmall, 88, 1}})
    {
        SCOPED_TRACE(c.resource);
        DeckPitchForm form;
        form.setResourceManager(&app.resources);
        ASSERT_TRUE(form.createAndInit(c.resource, &app, c.mode, 0));
        auto* slider = dynamic_cast<QV::KGL::SliderControl*>(form.getControl(DeckPitchForm::kSlider));
        ASSERT_NE(slider, nullptr);
        // A handle fader, drawn upside down (faster is down, as on a turntable).
        EXPECT_EQ(slider->getHandleBorder(), c.handleBorder);
        EXPECT_TRUE(slider->m_bInverted);
        EXPECT_EQ(slider->getRect().height(), c.sliderHeight);
        // As high as the deck beside it.
        EXPECT_EQ(form.getSize().y, c.mode == Base::GUI::Deck::eDisplayModeBig ? 300 : 140);
        app.deckA.tempo = 1.125f;
        form.update(true);
        auto* percent = dynamic_cast<QV::KGL::LabelControl*>(form.getControl(DeckPitchForm::kPercent));
        if (c.mode == Base::GUI::Deck::eDisplayModeBig)
        {
            ASSERT_NE(percent, nullptr);
            EXPECT_EQ(percent->getText(), " 12");
        }
        app.deckA.tempo = 1.0f;
    }
}

TEST_F(DeckFormTest, TheSkinHoldsEveryPictureTheSliderPresetsName)
{
    QV::KGL::PictureManager* pictures = app.resources.getPictureManager();
    ASSERT_NE(pictures, nullptr);
    // Knob and fader strips animate: one frame per position.
    for (uint32_t id : {292u, 290u, 281u, 279u, 287u, 286u, 233u, 280u, 136u, 132u, 201u, 199u, 53u, 168u, 63u, 65u})
    {
        const QV::UIA::Picture* picture = pictures->allocResource(id, false);
        ASSERT_NE(picture, nullptr) << id;
        EXPECT_GT(picture->getNumAnimations(), 32u) << id;
    }
    // Handles, value bars, spin buttons, resolution marks and drag pointers.
    for (uint32_t id : {18u, 24u, 120u, 126u, 113u, 116u, 248u, 249u, 138u, 141u, 271u, 137u, 134u, 200u, 62u, 175u,
                        64u, 66u})
        EXPECT_NE(pictures->allocResource(id, false), nullptr) << id;
}
