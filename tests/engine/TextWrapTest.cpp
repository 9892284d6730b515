/*
 * Checks engine::wrapText two ways: a table of short texts with exact results, then one long
 * message whose lines are measured and whose characters are compared before and after.
 */
#include "engine/TextWrap.h"

#include <gtest/gtest.h>

using engine::wrapText;

TEST(TextWrapTest, LinesBreakAtSpacesThenAfterSlashesThenAnywhere)
{
    struct Case {
        const char* text;
        std::size_t columns;
        const char* wrapped;
    };
    // A line is filled as far as it goes: at 9 columns "one two" takes 7, and " three" would make
    // it 13. A line may be exactly as wide as the limit: "on /home/player/" fills all 16.
    const Case cases[] = {
        { "short enough", 20, "short enough" },
        { "one two three four", 9, "one two\nthree\nfour" },
        { "spaces  between   words", 8, "spaces\nbetween\nwords" },
        { "kept\n\nbreaks", 20, "kept\n\nbreaks" },
        { "on /home/player/.local/share/snake-tavrin now", 16, "on /home/player/\n.local/share/\nsnake-tavrin now" },
        { "abcdefghij", 4, "abcd\nefgh\nij" },
        // Characters, not bytes: "é" is two bytes and one column.
        { "été été", 7, "été été" },
        { "ééééé", 2, "éé\néé\né" },
    };
    for (const Case& c : cases)
        EXPECT_EQ(wrapText(c.text, c.columns), c.wrapped) << c.text;
}

TEST(TextWrapTest, NoLineOfTheAlreadyRunningMessageIsWiderThanAsked)
{
    std::string message = "another Snake Tavrin is already running on "
                          "/home/someone-with-a-long-name/.local/share/snake-tavrin/games/of/the/week "
                          "(the lock file snake-tavrin.lock is held); close it first";
    std::string wrapped = wrapText(message, 50);
    std::size_t start = 0;
    while (start <= wrapped.size()) {
        std::size_t end = wrapped.find('\n', start);
        std::string line = wrapped.substr(start, end == std::string::npos ? std::string::npos : end - start);
        // size() counts bytes, which equals columns here because the message is plain ASCII.
        EXPECT_LE(line.size(), 50u) << line;
        EXPECT_FALSE(line.empty());
        if (end == std::string::npos)
            break;
        start = end + 1;
    }
    // A break at a space replaces it and one after a slash adds a character, so both are left out
    // of the comparison.
    std::string joined;
    for (char c : wrapped)
        if (c != '\n' && c != ' ')
            joined += c;
    std::string original;
    for (char c : message)
        if (c != ' ')
            original += c;
    EXPECT_EQ(joined, original) << "nothing lost";
}
