// A list of entries seen through a window of three rows, one entry
// highlighted. The owner moves the highlight by writing `selected` and then
// calling refreshList.
#pragma once

#include "display/Content.h"
#include "engine/Layer.h"
#include "engine/Ref.h"

#include <array>
#include <string>
#include <vector>

class ListView : public engine::Layer {
public:
    static constexpr int visibleRowCount = 3;

    // An empty, blank list; null when its rows cannot be built.
    static engine::RefPtr<ListView> create();
    bool init() override;

    // Appends an entry; the highlight stays where it was.
    void addString(const std::string& text);
    // Removes one entry and moves the highlight to the first.
    void removeString(int index);
    // Places the window around `selected` and redraws the three rows.
    void refreshList();

    // Top, middle, bottom; owned as children too.
    std::array<engine::RefPtr<Content>, visibleRowCount> rows;
    std::vector<std::string> items;
    int firstVisible = 0;
    int selected = 0;

private:
    bool createContent();
};
