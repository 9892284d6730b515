/*
 * Creates a sentence, fills it and scales its design-unit position to the layout.
 */
#include "display/ScreenText.h"

#include "shell/Scale.h"

engine::RefPtr<SSentense> createSentenceAt(const std::string& text, bool bold, float x, float y)
{
    auto sentence = SSentense::create();
    sentence->setText(text, bold);
    sentence->setPosition(scalef(x), scalef(y));
    return sentence;
}
