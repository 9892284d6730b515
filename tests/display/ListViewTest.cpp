// Lists: which entries the three rows show around the highlight, and how
// adding and removing entries moves it.
#include "display/ListView.h"

#include "DisplayFixture.h"

#include <string>
#include <vector>

namespace {

// Numbers the entries so that each has its own picture, which lets a test tell from the dots which
// entry a row shows.
engine::RefPtr<ListView> listOf(int count)
{
    auto list = ListView::create();
    for (int i = 0; i < count; ++i)
        list->addString("Entry " + std::to_string(i));
    return list;
}

} // namespace

class ListViewTest : public DisplayFixture {
protected:
    // Each row's picture against the entry it should show (-1 for none).
    void expectRows(const ListView& list, const std::vector<int>& shown)
    {
        // `shown` needs one value for each row of the list, as it is indexed without a check.
        for (std::size_t j = 0; j < list.rows.size(); ++j) {
            SCOPED_TRACE("row " + std::to_string(j));
            const int entry = shown[j];
            const std::string text = entry < 0 ? "" : list.items[static_cast<std::size_t>(entry)];
            // Compares with a freshly made row, so dots left over from an earlier entry show up as
            // a difference. The highlight is expected on the selected entry's row and nowhere
            // else; a row without an entry is expected plain.
            EXPECT_EQ(pictureOf(*list.rows[j]), pictureOfText(text, entry == list.selected));
        }
    }
};

TEST_F(ListViewTest, theWindowFollowsTheHighlight)
{
    struct WindowCase {
        int count;
        int selected;
        int firstVisible;
    };
    // In these cases the window stays at 0 up to entry 2 and then starts at the count minus three:
    // 4 - 3 = 1 and 6 - 3 = 3.
    const std::vector<WindowCase> cases = {
        { 4, 0, 0 },
        { 4, 1, 0 },
        { 4, 2, 0 },
        { 4, 3, 1 },
        { 6, 0, 0 },
        { 6, 1, 0 },
        { 6, 2, 0 },
        // From entry 2 to entry 3 the window jumps to the last three at once.
        { 6, 3, 3 },
        { 6, 4, 3 },
        { 6, 5, 3 },
    };
    for (const auto& windowCase : cases) {
        SCOPED_TRACE(std::to_string(windowCase.count) + " entries, entry " + std::to_string(windowCase.selected));
        auto list = listOf(windowCase.count);
        // Sets the highlight directly, without key presses; refreshList then has to work out the
        // window and redraw the rows.
        list->selected = windowCase.selected;
        list->refreshList();
        EXPECT_EQ(list->firstVisible, windowCase.firstVisible);
        const int first = windowCase.firstVisible;
        expectRows(*list, { first, first + 1, first + 2 });
    }
}

TEST_F(ListViewTest, theRowsAbutTopToBottom)
{
    auto list = ListView::create();
    // Heights grow upwards and a row is 14 dots high, so the first row sits two rows up, at 28,
    // and the last at 0.
    EXPECT_FLOAT_EQ(list->rows[0]->positionY(), 28 * scalef(4));
    EXPECT_FLOAT_EQ(list->rows[1]->positionY(), 14 * scalef(4));
    EXPECT_FLOAT_EQ(list->rows[2]->positionY(), 0);
    for (auto& row : list->rows)
        EXPECT_FLOAT_EQ(row->positionX(), 0);
}

TEST_F(ListViewTest, rowsWithoutAnEntryStayUnlit)
{
    for (int count : { 0, 1, 2 }) {
        SCOPED_TRACE(std::to_string(count) + " entries");
        auto list = listOf(count);
        // Starts with no entry in any of the three rows; two entries, for example, give 0, 1, -1.
        std::vector<int> shown(3, -1);
        for (int i = 0; i < count; ++i)
            shown[static_cast<std::size_t>(i)] = i;
        expectRows(*list, shown);
    }
}

TEST_F(ListViewTest, addingKeepsTheHighlightAndRemovingMovesItToTheFirstEntry)
{
    auto list = listOf(3);
    list->selected = 1;
    list->refreshList();
    list->addString("Entry 3");
    EXPECT_EQ(list->selected, 1);
    // No refreshList call comes before this, so addString must leave the rows correct by itself.
    expectRows(*list, { 0, 1, 2 });

    // Moves the window to start at entry 1, so the removal has to bring both the highlight and the
    // window back to 0.
    list->selected = 3;
    list->refreshList();
    // Removes an entry other than the highlighted one; the highlight still returns to the first
    // entry.
    list->removeString(1);
    EXPECT_EQ(list->items, (std::vector<std::string> { "Entry 0", "Entry 2", "Entry 3" }));
    EXPECT_EQ(list->selected, 0);
    EXPECT_EQ(list->firstVisible, 0);
    // The numbers index the shortened list, so the rows now read "Entry 0", "Entry 2" and "Entry
    // 3".
    expectRows(*list, { 0, 1, 2 });
}
