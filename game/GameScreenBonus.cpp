// The bonus target's bar on the screen: shown full when a target comes,
// counted down and hidden as the rules say.
#include "game/GameScreen.h"
#include "shell/Scale.h"

#include <cassert>

void GameScreen::showBonusBar()
{
    if (!bonusBar) {
        bonusBar = ProgressBar::create();
        assert(bonusBar);
        bonusBar->setPosition(scalef(184), scalef(28));
        addChild(bonusBar);
    }
    bonusBar->remaining = rules_.bonusRemaining;
    bonusBar->drawBar();
    bonusBar->setVisible(true);
    bonusBar->stopAllActions();
}

void GameScreen::hideBonusBar()
{
    if (bonusBar)
        bonusBar->setVisible(false);
}

void GameScreen::drawBonusCountdown()
{
    assert(bonusBar);
    bonusBar->remaining = rules_.bonusRemaining;
    // Once the countdown has run out the bar keeps its last picture.
    if (bonusBar->remaining >= 0)
        bonusBar->drawBar();
}
