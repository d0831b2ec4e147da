// Colours and presentation parameters: colour indices, foreground and background, fonts.
#include <QFont>
#include <QPlainTextEdit>
#include <QWidget>

#include "platform/win/win_internal.h"

namespace pf {
namespace {

// Turns colour indices and "points.Face" strings into Qt palettes and fonts and puts them on a
// window's widget. Two constant tables supply the RGB values and the replacement font families.
// Both setters check their arguments and the window handle on the calling thread, then do the
// widget work inside RunOnMainThread. The lambdas write to locals by reference, so the setters
// rely on that call having finished before they return ok.
struct ColorEntry {
    int32_t color;
    uint32_t rgb;
};
constexpr ColorEntry kColors[] = {
    {0, 0xFFFFFF}, // the default background
    {CLR_BLUE, 0x0000FF},
    {CLR_RED, 0xFF0000},
    {CLR_PINK, 0xFF00FF},
    {CLR_GREEN, 0x00FF00},
    {CLR_CYAN, 0x00FFFF},
    {CLR_YELLOW, 0xFFFF00},
    {CLR_NEUTRAL, 0x000000},
    {CLR_DARKGRAY, 0x808080},
    {CLR_DARKBLUE, 0x000080},
    {CLR_DARKRED, 0x800000},
    {CLR_DARKPINK, 0x800080},
    {CLR_DARKGREEN, 0x008000},
    {CLR_DARKCYAN, 0x008080},
    {CLR_BROWN, 0x808000},
    {CLR_PALEGRAY, 0xCCCCCC},
    {CLR_BLACK, 0x000000},
    {CLR_WHITE, 0xFFFFFF},
    {SYSCLR_WINDOW, 0xFFFFFF},
    {SYSCLR_ENTRYFIELD, 0xFFFFCC},
    {SYSCLR_DIALOGBACKGROUND, 0xCCCCCC},
};

struct FaceEntry {
    const char* face;
    QFont::StyleHint hint;
    const char* family;
};
constexpr FaceEntry kFaces[] = {
    {"Helv", QFont::SansSerif, "Sans Serif"},
    {"Helvetica", QFont::SansSerif, "Sans Serif"},
    {"System Proportional", QFont::SansSerif, "Sans Serif"},
    {"Tms Rmn", QFont::Serif, "Serif"},
    {"Times New Roman", QFont::Serif, "Serif"},
    {"Courier", QFont::Monospace, "Monospace"},
    {"System Monospaced", QFont::Monospace, "Monospace"},
};

} // namespace

// ColorToRgb: 0xRRGGBB of a colour index or system colour (black for unknown values).
uint32_t ColorToRgb(int32_t color) {
    for (const ColorEntry& entry : kColors)
        if (entry.color == color)
            return entry.rgb;
    return 0x000000;
}

QColor ColorOf(int32_t color) {
    // The table values carry no alpha byte; this QColor constructor ignores alpha, so the colour
    // is opaque.
    return QColor(QRgb(ColorToRgb(color)));
}

// SetPresParam: foreground or background colour of a window.
bool SetPresParam(HWND window, uint32_t id, int32_t colorIndex) {
    if (id != PP_FOREGROUNDCOLORINDEX && id != PP_BACKGROUNDCOLORINDEX)
        return false;
    Window* w = Live(window);
    if (!w)
        return false;
    bool ok = false;
    RunOnMainThread([&] {
        // The widget pointer may be touched on the main thread only, hence the null check here and
        // not before the hand-off.
        QWidget* widget = w->widget;
        if (!widget)
            return;
        // Starting from the widget's present palette keeps a background set earlier when the
        // foreground changes, and the reverse.
        QPalette palette = widget->palette();
        QColor color = ColorOf(colorIndex);
        if (id == PP_FOREGROUNDCOLORINDEX) {
            // Different widgets draw their text with different roles, so all three are set;
            // including Disabled means a disabled control keeps this colour too.
            for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
                palette.setColor(group, QPalette::Text, color);
                palette.setColor(group, QPalette::WindowText, color);
                palette.setColor(group, QPalette::ButtonText, color);
            }
        } else {
            palette.setColor(QPalette::Window, color);
            palette.setColor(QPalette::Base, color);
            palette.setColor(QPalette::Button, color);
            // Without this a plain child widget leaves its background unpainted and the parent
            // shows through.
            widget->setAutoFillBackground(true);
        }
        widget->setPalette(palette);
        // A text editor paints its text area in a separate viewport widget, which gets the palette
        // as well.
        if (auto* editor = qobject_cast<QPlainTextEdit*>(widget))
            editor->viewport()->setPalette(palette);
        ok = true;
    });
    return ok;
}

// SetPresParamText: the font of a window, "points.Face" (for example "10.Helv").
// NOTE: the faces of the older desktop map to the generic sans-serif, serif and monospace fonts
// of this one at the same point size.
bool SetPresParamText(HWND window, uint32_t id, const std::string& value) {
    if (id != PP_FONTNAMESIZE)
        return false;
    // The first dot splits the value, so a face may itself contain dots.
    size_t dot = value.find('.');
    if (dot == std::string::npos || dot == 0)
        return false;
    int points = 0;
    for (size_t i = 0; i < dot; ++i) {
        if (value[i] < '0' || value[i] > '9')
            return false;
        points = points * 10 + (value[i] - '0');
        // Checking after each digit also prevents overflow: "200" passes, while "2000" stops at
        // its fourth digit.
        if (points > 200)
            return false;
    }
    if (points == 0)
        return false;
    // For "10." this is an empty face, which matches no table entry.
    std::string face = value.substr(dot + 1);
    Window* w = Live(window);
    if (!w)
        return false;
    bool ok = false;
    RunOnMainThread([&] {
        if (!w->widget)
            return;
        QFont font(QString::fromStdString(face), points);
        font.setStyleHint(QFont::SansSerif);
        for (const FaceEntry& entry : kFaces) {
            if (QString::fromStdString(face).compare(entry.face, Qt::CaseInsensitive) == 0) {
                // This replaces the whole font, so the hint must be set again: "10.helv" becomes
                // Sans Serif at 10 points.
                font = QFont(entry.family, points);
                font.setStyleHint(entry.hint);
                break;
            }
        }
        w->widget->setFont(font);
        ok = true;
    });
    return ok;
}

} // namespace pf
