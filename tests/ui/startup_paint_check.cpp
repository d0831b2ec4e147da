// The start-up dialog shows its text and pictures while Kestrelon starts, not an empty frame.
// Without its help library the start-up reports "Error initializing Kestrelon help" while the
// dialog is still up; at that moment the check takes a picture of the dialog as the display has
// it: under X11 with a separate client (ImageMagick's import), elsewhere from the screen.
#include <gtest/gtest.h>

#include <QApplication>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QProcess>
#include <QScreen>
#include <QWidget>

#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>

#include <unistd.h>

#include "engine/engine.h"
#include "platform/win.h"
#include "ui/ui.h"

namespace {

int Argc = 0;
char** Argv = nullptr;

struct Shot {
    bool taken = false;
    std::string box; // the text of the box that was shown meanwhile
    QImage image;
    std::string error;
};
Shot shot;

// The start-up dialog: the one visible top-level window of the program at that time.
QWidget* StartupDialogWidget() {
    for (QWidget* top : QApplication::topLevelWidgets())
        if (top->isVisible() && top->windowTitle() == QLatin1String("Kestrelon Product Information"))
            return top;
    return nullptr;
}

void TakeShot() {
    shot.taken = true;
    QWidget* dialog = StartupDialogWidget();
    if (!dialog) {
        shot.error = "no start-up dialog is shown";
        return;
    }
    if (QGuiApplication::platformName() == QLatin1String("xcb")) {
        std::string file = (std::filesystem::current_path() / "startup.png").string();
        QProcess import;
        import.start(QStringLiteral("import"), {QStringLiteral("-window"), QString::number(dialog->winId()),
                                                QString::fromStdString(file)});
        if (!import.waitForFinished(20000) || import.exitCode() != 0) {
            shot.error =
                "the start-up dialog is not on the display: " + import.readAllStandardError().toStdString();
            return;
        }
        shot.image.load(QString::fromStdString(file));
    } else {
        shot.image = dialog->screen()->grabWindow(dialog->winId()).toImage();
    }
}

TEST(StartupDialog, ShowsItsTextAndPicturesWhileTheProgramStarts) {
    pf::DialogHandler handler;
    handler.messageBox = [](const pf::MessageBoxRequest& request) {
        shot.box = request.text;
        if (!shot.taken)
            TakeShot();
        return pf::MBID_OK;
    };
    pf::SetDialogHandler(handler);
    HelpLibraryPath = "/nonexistent/kestrlon.hlp";
    ASSERT_EQ(StartKestrelon(Argc, Argv), 0);
    ASSERT_TRUE(shot.taken) << "no box was shown during the start-up";
    EXPECT_EQ(shot.box, "Error initializing Kestrelon help");
    ASSERT_TRUE(shot.error.empty()) << shot.error;
    ASSERT_FALSE(shot.image.isNull());
    QImage image = shot.image.convertToFormat(QImage::Format_RGB32);
    std::set<QRgb> colours;
    long white = 0, dark = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x) {
            QRgb p = image.pixel(x, y);
            colours.insert(p);
            if (qRed(p) > 240 && qGreen(p) > 240 && qBlue(p) > 240)
                ++white;
            else if (qRed(p) < 80 && qGreen(p) < 80 && qBlue(p) < 80)
                ++dark;
        }
    long all = static_cast<long>(image.width()) * image.height();
    EXPECT_GT(colours.size(), 4u) << "the dialog is one flat picture";
    // White background, with the dark strokes of its text and pictures on it.
    EXPECT_GT(white, all / 5) << white << " white pixels of " << all;
    EXPECT_GT(dark, 50) << dark << " dark pixels of " << all;
    EXPECT_LT(dark, all / 2) << dark << " dark pixels of " << all;
}

} // namespace

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    Argc = argc;
    Argv = argv;
    std::filesystem::path work =
        std::filesystem::temp_directory_path() / ("ks-startup-check-" + std::to_string(::getpid()));
    std::filesystem::create_directories(work);
    std::filesystem::current_path(work);
    setenv("KSDRIVES", ("C=" + work.string()).c_str(), 1);
    setenv("XDG_CONFIG_HOME", (work / "config").c_str(), 1);
    setenv("XDG_STATE_HOME", (work / "state").c_str(), 1);
    int status = RUN_ALL_TESTS();
    std::error_code ignored;
    std::filesystem::current_path(std::filesystem::temp_directory_path());
    std::filesystem::remove_all(work, ignored);
    std::fflush(nullptr);
    std::_Exit(status);
}
