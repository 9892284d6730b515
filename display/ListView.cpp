/*
 * Draws the entries through three Content rows that init creates once. Adding or removing an entry
 * ends in refreshList, which moves the window and rewrites the rows' text, so scrolling never
 * moves a row.
 */
#include "display/ListView.h"

#include "shell/Scale.h"

#include <cassert>

engine::RefPtr<ListView> ListView::create()
{
    return engine::createInitialized<ListView>();
}

bool ListView::init()
{
    if (!Layer::init())
        return false;
    firstVisible = 0;
    selected = 0;
    if (!createContent())
        return false;
    refreshList();
    return true;
}

bool ListView::createContent()
{
    // The rows abut: each is 14 dots tall.
    constexpr std::array<int, visibleRowCount> rowPitches { 28, 14, 0 };
    for (std::size_t i = 0; i < rows.size(); ++i) {
        auto row = Content::create();
        if (!row)
            return false;
        row->setPosition(0, static_cast<float>(rowPitches[i]) * scalef(4));
        addChild(row);
        rows[i] = std::move(row);
    }
    return true;
}

void ListView::addString(const std::string& text)
{
    items.push_back(text);
    refreshList();
}

void ListView::removeString(int index)
{
    assert(index >= 0 && index < static_cast<int>(items.size()));
    items.erase(items.begin() + index);
    selected = 0;
    refreshList();
}

void ListView::refreshList()
{
    const int count = static_cast<int>(items.size());
    // Zero is also accepted for an empty list, where it highlights nothing.
    assert(selected >= 0 && (selected < count || selected == 0));
    // Above index 2 there are at least four entries, so count - 3 is positive. With 7 entries,
    // selecting 3 shows 1 to 3; selecting 4 shows the last three, 4 to 6.
    if (selected > 2)
        firstVisible = selected >= count - 3 ? count - 3 : selected - 2;
    else
        firstVisible = 0;
    // A row that shows an entry is redrawn whole, so only the rows below the
    // last entry need clearing.
    for (int j = 0; j < visibleRowCount; ++j) {
        if (j < count)
            rows[j]->setText(items[firstVisible + j], j == selected - firstVisible);
        else
            rows[j]->setText("", false);
    }
}
