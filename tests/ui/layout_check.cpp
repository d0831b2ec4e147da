// The layout of the notebook and its controls at two screen sizes: every rectangle as listed at
// the reference size, and the scale factors' rounding at a width of 1024 pixels.
#include <gtest/gtest.h>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {
struct Expected {
    int page, id, x, y, w, h;
};
// Page, identifier and rectangle in reference units (lower-left corner from the page's
// lower-left corner), for every control that is looked up by its identifier.
const Expected kControls[] = {
    {0, 1020, 23, 44, 50, 25},    {0, 806, 20, 15, 70, 20},     {0, 1021, 133, 44, 50, 25},
    {0, 807, 130, 15, 70, 20},    {0, 805, 225, 55, 130, 20},   {0, 823, 225, 30, 130, 20},
    {0, 809, 225, 5, 130, 20},    {0, 808, 370, 72, 130, 20},   {0, 810, 370, 50, 130, 20},
    {0, 930, 380, 5, 70, 25},     {1, 800, 40, 250, 255, 22},   {1, 400, 90, 220, 255, 22},
    {1, 401, 90, 190, 255, 22},   {1, 402, 90, 160, 255, 22},   {1, 403, 90, 130, 125, 22},
    {1, 404, 90, 100, 170, 22},   {1, 1010, 270, 100, 50, 18},  {1, 405, 90, 70, 100, 22},
    {1, 406, 90, 40, 110, 22},    {1, 1011, 270, 40, 50, 18},   {2, 801, 40, 270, 220, 22},
    {2, 407, 90, 220, 160, 22},   {2, 408, 90, 190, 160, 22},   {2, 409, 90, 160, 295, 22},
    {2, 920, 320, 190, 40, 82},   {2, 410, 90, 100, 140, 22},   {2, 411, 90, 70, 140, 22},
    {2, 412, 90, 40, 270, 22},    {2, 921, 320, 70, 40, 82},    {3, 802, 40, 230, 255, 22},
    {3, 413, 70, 190, 255, 22},   {3, 414, 70, 160, 260, 22},   {3, 415, 70, 130, 255, 22},
    {3, 416, 70, 100, 255, 22},   {3, 420, 100, 50, 125, 22},   {3, 1020, 260, 47, 45, 18},
    {3, 1021, 350, 47, 45, 18},   {3, 417, 350, 160, 140, 22},  {3, 418, 350, 130, 140, 22},
    {3, 419, 350, 100, 140, 22},  {4, 421, 90, 190, 255, 22},   {4, 422, 90, 160, 255, 22},
    {4, 1012, 105, 130, 150, 18}, {4, 423, 90, 100, 255, 22},   {4, 1013, 105, 70, 150, 18},
    {5, 424, 50, 275, 355, 22},   {5, 1014, 110, 230, 340, 18}, {5, 1017, 130, 200, 340, 18},
    {5, 1015, 110, 150, 340, 18}, {5, 1018, 130, 120, 340, 18}, {5, 1016, 110, 70, 340, 18},
    {5, 1019, 130, 40, 340, 18},  {6, 922, 40, 240, 100, 82},   {6, 923, 210, 240, 100, 82},
    {6, 819, 70, 160, 170, 22},   {6, 820, 70, 140, 170, 22},   {6, 821, 70, 70, 170, 22},
    {6, 822, 70, 50, 170, 22},    {6, 830, 320, 110, 200, 22},  {6, 832, 320, 90, 200, 22},
    {6, 831, 320, 70, 200, 22},   {6, 833, 320, 50, 200, 22},   {7, 812, 70, 240, 255, 22},
    {7, 813, 70, 220, 255, 22},   {7, 814, 70, 200, 255, 22},   {7, 815, 70, 180, 255, 22},
    {7, 816, 70, 115, 255, 22},   {7, 817, 70, 95, 255, 22},    {7, 818, 70, 75, 255, 22},
    {7, 940, 40, 10, 250, 22},    {7, 811, 340, 7, 100, 28},    {8, 1032, 13, 110, 510, 190},
    {8, 1030, 13, 65, 65, 25},    {8, 1031, 83, 65, 110, 25},   {8, 823, 213, 65, 160, 35},
    {8, 827, 403, 87, 120, 20},   {8, 826, 403, 66, 120, 20},   {8, 829, 403, 45, 120, 20},
    {8, 950, 43, 10, 250, 22},    {8, 828, 343, 7, 100, 28},    {0, 700, 472, 1, 70, 20},
    {1, 701, 472, 1, 70, 20},     {2, 702, 472, 1, 70, 20},     {3, 703, 472, 1, 70, 20},
    {4, 704, 472, 1, 70, 20},     {5, 705, 472, 1, 70, 20},     {6, 706, 472, 1, 70, 20},
    {7, 707, 472, 1, 70, 20},     {8, 708, 472, 1, 70, 20},
};

pf::WindowPos Pos(pf::HWND window) {
    pf::WindowPos pos;
    pf::QueryWindowPos(window, &pos);
    return pos;
}

TEST(Layout640, EveryRectangleIsAsListedAtTheReferenceSize) {
    EXPECT_DOUBLE_EQ(ScaleX, 1.0);
    EXPECT_DOUBLE_EQ(ScaleY, 1.0);
    pf::WindowPos notebook = Pos(Notebook);
    EXPECT_EQ(notebook.x, 10);
    EXPECT_EQ(notebook.y, 0);
    EXPECT_EQ(notebook.cx, 620);
    EXPECT_EQ(notebook.cy, 400);
    pf::WindowPos frame = Pos(MainFrame);
    EXPECT_EQ(frame.x, 5);
    EXPECT_EQ(frame.y, 10);
    EXPECT_EQ(frame.cx, 630);
    EXPECT_EQ(frame.cy, 460);
    for (const Expected& row : kControls) {
        pf::HWND control = Control(row.page, static_cast<uint16_t>(row.id));
        ASSERT_NE(control, nullptr) << "page " << row.page << " id " << row.id;
        pf::WindowPos pos = Pos(control);
        EXPECT_EQ(pos.x, row.x) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.y, row.y) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.cx, row.w) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.cy, row.h) << "page " << row.page << " id " << row.id;
    }
    pf::WindowPos pane = Pos(ResultsPane);
    EXPECT_EQ(pane.x, 10);
    EXPECT_EQ(pane.y, 95);
    EXPECT_EQ(pane.cx, 515);
    EXPECT_EQ(pane.cy, 220);
}

TEST(Layout1024, NotebookInSinglePrecisionFrameInDouble) {
    EXPECT_FLOAT_EQ(static_cast<float>(ScaleX), 1.29999995f);
    pf::WindowPos notebook = Pos(Notebook);
    EXPECT_EQ(notebook.x, 12);
    EXPECT_EQ(notebook.cx, 805);
    pf::WindowPos frame = Pos(MainFrame);
    EXPECT_EQ(frame.x, 6);
    EXPECT_EQ(frame.cx, 819);
    // A control is scaled the same way: the Results page's "Start Selected" at 225, 130 wide.
    pf::WindowPos start = Pos(Control(PageResults, 805));
    EXPECT_EQ(start.x, static_cast<int>(225 * static_cast<double>(1.29999995f)));
    EXPECT_EQ(start.cx, static_cast<int>(130 * static_cast<double>(1.29999995f)));
}
} // namespace
