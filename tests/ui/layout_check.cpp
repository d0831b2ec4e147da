// The layout of the notebook and its controls at two screen sizes: every rectangle as listed at
// the reference size, and the scale factors' rounding at a width of 1024 pixels.
#include <gtest/gtest.h>

#include "tests/ui/ui_harness.h"

using namespace ks_check;

namespace {
// One row of the table below: page and id find the control, and the other four numbers are
// compared one by one with the position the window reports. The id is kept as an int and narrowed
// at the lookup.
struct Expected {
    int page, id, x, y, w, h;
};
// Page, identifier and rectangle in reference units (lower-left corner from the page's
// lower-left corner), for every control that is looked up by its identifier.
const Expected kControls[] = {
    {PageResults, IdCpuScore, 23, 44, 50, 25},
    {PageResults, CmdStartCpu, 20, 15, 70, 20},
    {PageResults, IdCompositeScore, 133, 44, 50, 25},
    {PageResults, CmdStartComposite, 130, 15, 70, 20},
    {PageResults, CmdStartSelected, 225, 55, 130, 20},
    {PageResults, CmdStartMacro, 225, 30, 130, 20},
    {PageResults, CmdHaltTests, 225, 5, 130, 20},
    {PageResults, CmdClearResults, 370, 72, 130, 20},
    {PageResults, CmdPrintResults, 370, 50, 130, 20},
    {PageResults, IdStatus, 380, 5, 70, 25},
    {PageCpu, IdAllCpuTests, 40, 250, 255, 22},
    {PageCpu, TestCheckBox(TestFloatingPoint), 90, 220, 255, 22},
    {PageCpu, TestCheckBox(TestInteger), 90, 190, 255, 22},
    {PageCpu, TestCheckBox(TestDataMovement), 90, 160, 255, 22},
    {PageCpu, TestCheckBox(TestMemoryAccess), 90, 130, 125, 22},
    {PageCpu, TestCheckBox(TestSieve), 90, 100, 170, 22},
    {PageCpu, IdSieveNumber, 270, 100, 50, 18},
    {PageCpu, TestCheckBox(TestCycles), 90, 70, 100, 22},
    {PageCpu, TestCheckBox(TestDhrystone), 90, 40, 110, 22},
    {PageCpu, IdDhrystoneNumber, 270, 40, 50, 18},
    {PageDisks, IdAllDiskTests, 40, 270, 220, 22},
    {PageDisks, TestCheckBox(TestDiskWrite), 90, 220, 160, 22},
    {PageDisks, TestCheckBox(TestDiskRead), 90, 190, 160, 22},
    {PageDisks, TestCheckBox(TestDiskRandom), 90, 160, 295, 22},
    {PageDisks, IdDiskDrive, 320, 190, 40, 82},
    {PageDisks, TestCheckBox(TestDisketteWrite), 90, 100, 140, 22},
    {PageDisks, TestCheckBox(TestDisketteRead), 90, 70, 140, 22},
    {PageDisks, TestCheckBox(TestDisketteRandom), 90, 40, 270, 22},
    {PageDisks, IdDisketteDrive, 320, 70, 40, 82},
    {PageVideo, IdAllVideoTests, 40, 230, 255, 22},
    {PageVideo, TestCheckBox(TestMetafile), 70, 190, 255, 22},
    {PageVideo, TestCheckBox(TestBitBlt), 70, 160, 260, 22},
    {PageVideo, TestCheckBox(TestBitmapScale), 70, 130, 255, 22},
    {PageVideo, TestCheckBox(TestTextDisplay), 70, 100, 255, 22},
    {PageVideo, TestCheckBox(TestHanoi), 100, 50, 125, 22},
    {PageVideo, IdHanoiNumber, 260, 47, 45, 18},
    {PageVideo, IdHanoiSize, 350, 47, 45, 18},
    {PageVideo, TestCheckBox(TestSimpleVectors), 350, 160, 140, 22},
    {PageVideo, TestCheckBox(TestComplexVectors), 350, 130, 140, 22},
    {PageVideo, TestCheckBox(TestFilledVectors), 350, 100, 140, 22},
    {PageAppls, TestCheckBox(TestAppLoad), 90, 190, 255, 22},
    {PageAppls, TestCheckBox(TestExcel), 90, 160, 255, 22},
    {PageAppls, IdExcelPath, 105, 130, 150, 18},
    {PageAppls, TestCheckBox(TestDeScribe), 90, 100, 255, 22},
    {PageAppls, IdDeScribePath, 105, 70, 150, 18},
    {PageUser, TestCheckBox(TestUser), 50, 275, 355, 22},
    {PageUser, IdUserSetupCommand, 110, 230, 340, 18},
    {PageUser, IdUserSetupParameters, 130, 200, 340, 18},
    {PageUser, IdUserTimedCommand, 110, 150, 340, 18},
    {PageUser, IdUserTimedParameters, 130, 120, 340, 18},
    {PageUser, IdUserCleanupCommand, 110, 70, 340, 18},
    {PageUser, IdUserCleanupParameters, 130, 40, 340, 18},
    {PageOptions, IdPause, 40, 240, 100, 82},
    {PageOptions, IdRepeat, 210, 240, 100, 82},
    {PageOptions, IdKeepSelected, 70, 160, 170, 22},
    {PageOptions, IdDeselect, 70, 140, 170, 22},
    {PageOptions, IdUseCache, 70, 70, 170, 22},
    {PageOptions, IdBypassCache, 70, 50, 170, 22},
    {PageOptions, IdGraphicsFixed, 320, 110, 200, 22},
    {PageOptions, IdGraphicsProportional, 320, 90, 200, 22},
    {PageOptions, IdGraphicsSemiProportional, 320, 70, 200, 22},
    {PageOptions, IdGraphicsFullScreen, 320, 50, 200, 22},
    {PageLogging, IdOutputResults, 70, 240, 255, 22},
    {PageLogging, IdOutputErrors, 70, 220, 255, 22},
    {PageLogging, IdOutputInformation, 70, 200, 255, 22},
    {PageLogging, IdOutputHeader, 70, 180, 255, 22},
    {PageLogging, IdLogAppend, 70, 115, 255, 22},
    {PageLogging, IdLogWriteOver, 70, 95, 255, 22},
    {PageLogging, IdLogOff, 70, 75, 255, 22},
    {PageLogging, IdLogFileText, 40, 10, 250, 22},
    {PageLogging, CmdChangeLogFile, 340, 7, 100, 28},
    {PageMacro, IdMacroEditor, 13, 110, 510, 190},
    {PageMacro, IdReturnCode, 13, 65, 65, 25},
    {PageMacro, IdResultString, 83, 65, 110, 25},
    {PageMacro, CmdStartMacro, 213, 65, 160, 35},
    {PageMacro, CmdMacroSave, 403, 87, 120, 20},
    {PageMacro, CmdMacroSaveAs, 403, 66, 120, 20},
    {PageMacro, CmdMacroCancel, 403, 45, 120, 20},
    {PageMacro, IdMacroFileText, 43, 10, 250, 22},
    {PageMacro, CmdMacroSelect, 343, 7, 100, 28},
    {PageResults, HelpButton(PageResults), 472, 1, 70, 20},
    {PageCpu, HelpButton(PageCpu), 472, 1, 70, 20},
    {PageDisks, HelpButton(PageDisks), 472, 1, 70, 20},
    {PageVideo, HelpButton(PageVideo), 472, 1, 70, 20},
    {PageAppls, HelpButton(PageAppls), 472, 1, 70, 20},
    {PageUser, HelpButton(PageUser), 472, 1, 70, 20},
    {PageOptions, HelpButton(PageOptions), 472, 1, 70, 20},
    {PageLogging, HelpButton(PageLogging), 472, 1, 70, 20},
    {PageMacro, HelpButton(PageMacro), 472, 1, 70, 20},
};

// Hands the position back by value, so a test can hold those of several windows side by side and
// compare field by field.
pf::WindowPos Pos(pf::HWND window) {
    pf::WindowPos pos;
    pf::QueryWindowPos(window, &pos);
    return pos;
}

// Nothing here sets the scale, so the screen size has to be settled before the test starts. One
// value of ScaleX cannot satisfy both this test and the one for 1024 pixels, so they need separate
// runs at different sizes.
TEST(Layout640, EveryRectangleIsAsListedAtTheReferenceSize) {
    // Both factors are checked first: with another scale the rectangles below would differ as
    // well, and these two lines then name the cause.
    EXPECT_DOUBLE_EQ(ScaleX, 1.0);
    EXPECT_DOUBLE_EQ(ScaleY, 1.0);
    pf::WindowPos notebook = Pos(Notebook);
    EXPECT_EQ(notebook.x, 10);
    EXPECT_EQ(notebook.y, 0);
    EXPECT_EQ(notebook.cx, 620);
    EXPECT_EQ(notebook.cy, 400);
    // The frame leaves 5 units free on either side of a width of 640, as 5 + 630 = 635.
    pf::WindowPos frame = Pos(MainFrame);
    EXPECT_EQ(frame.x, 5);
    EXPECT_EQ(frame.y, 10);
    EXPECT_EQ(frame.cx, 630);
    EXPECT_EQ(frame.cy, 460);
    for (const Expected& row : kControls) {
        pf::HWND control = Control(row.page, static_cast<uint16_t>(row.id));
        // The null check comes before the position is asked for and ends the test at the first
        // missing control. The comparisons after it go on after a failure, so one run reports
        // every wrong coordinate of the rows it reaches.
        ASSERT_NE(control, nullptr) << "page " << row.page << " id " << row.id;
        pf::WindowPos pos = Pos(control);
        EXPECT_EQ(pos.x, row.x) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.y, row.y) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.cx, row.w) << "page " << row.page << " id " << row.id;
        EXPECT_EQ(pos.cy, row.h) << "page " << row.page << " id " << row.id;
    }
    // The results pane is reached through its own handle and not by page and identifier, so it has
    // no row in the table. Its lower edge at 95 clears the highest button under it, "Clear
    // Results", which ends at 72 + 20 = 92.
    pf::WindowPos pane = Pos(ResultsPane);
    EXPECT_EQ(pane.x, 10);
    EXPECT_EQ(pane.y, 95);
    EXPECT_EQ(pane.cx, 515);
    EXPECT_EQ(pane.cy, 220);
}

// The expected numbers depend on the precision of the factor and on cutting off the fraction.
// Changing the type of a factor, or rounding to nearest, moves edges by one pixel and fails here.
TEST(Layout1024, NotebookInSinglePrecisionFrameInDouble) {
    // Narrowed to float, 1.3 and 1.29999995 are the same value, so this line holds for either
    // precision. The rectangles below tell the two apart.
    EXPECT_FLOAT_EQ(static_cast<float>(ScaleX), 1.29999995f);
    pf::WindowPos notebook = Pos(Notebook);
    // 10 * 1.29999995 is 12.9999995 and is cut to 12, and 620 * 1.29999995 is about 805.99997 and
    // is cut to 805. With 1.3 in double precision they would be 13 and 806.
    EXPECT_EQ(notebook.x, 12);
    EXPECT_EQ(notebook.cx, 805);
    pf::WindowPos frame = Pos(MainFrame);
    // 5 * 1.3 = 6.5 gives 6 with either factor, so the width decides: 630 * 1.3 in double
    // precision reaches 819, while the single precision factor would give 818.99997 and so 818.
    EXPECT_EQ(frame.x, 6);
    EXPECT_EQ(frame.cx, 819);
    // A control is scaled the same way: the Results page's "Start Selected" at 225, 130 wide.
    pf::WindowPos start = Pos(Control(PageResults, CmdStartSelected));
    // The factor is single precision but the product is formed in double, because a product
    // rounded back to float can land on the next whole number. 225 gives 292.49999, cut to 292.
    EXPECT_EQ(start.x, static_cast<int>(225 * static_cast<double>(1.29999995f)));
    // 130 gives 168.99999, cut to 168, where the factor 1.3 in double precision would give 169.
    EXPECT_EQ(start.cx, static_cast<int>(130 * static_cast<double>(1.29999995f)));
}
} // namespace
