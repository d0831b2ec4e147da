// Drawing services of the Kestrelon platform layer: presentation spaces over windows and memory
// bitmaps, colours and patterns, lines, curves, areas, boxes, text, bit-block transfers with
// raster operations, metafiles, and a recorder of drawing calls for the program's checks.
//
// Coordinates are application coordinates in pels: origin at the lower-left corner of the
// window or bitmap, y upwards. Every drawing call returns true when it succeeded and has drawn
// by the time it returns. A presentation space is used by one thread at a time: a window's on
// the thread that owns the window.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "platform/win.h"

namespace pf {

struct PresentationSpace;
struct DeviceContext;
struct BitmapObject;
struct MetaFileObject;
using HPS = PresentationSpace*;
using HDC = DeviceContext*;
using HBITMAP = BitmapObject*;
using HMF = MetaFileObject*;

struct Point {
    int32_t x = 0, y = 0;
};

// ---- colours -----------------------------------------------------------------------------------
// Colour values are the indices and system colours of win.h (CLR_*, SYSCLR_*).
constexpr int32_t CLR_DEFAULT = -3;   // the default foreground (black)
constexpr int32_t CLR_BACKGROUND = 0; // the default background (white)

// ---- pattern symbols (8 x 8 pels: foreground colour where set, background colour elsewhere) ----
constexpr int32_t PATSYM_DEFAULT = 0; // solid
constexpr int32_t PATSYM_DENSE1 = 1;  // densest dot pattern ...
constexpr int32_t PATSYM_DENSE2 = 2;
constexpr int32_t PATSYM_DENSE3 = 3;
constexpr int32_t PATSYM_DENSE4 = 4;
constexpr int32_t PATSYM_DENSE5 = 5;
constexpr int32_t PATSYM_DENSE6 = 6;
constexpr int32_t PATSYM_DENSE7 = 7;
constexpr int32_t PATSYM_DENSE8 = 8; // ... sparsest dot pattern
constexpr int32_t PATSYM_VERT = 9;
constexpr int32_t PATSYM_HORIZ = 10;
constexpr int32_t PATSYM_DIAG1 = 11;   // lines rising to the right at 45 degrees
constexpr int32_t PATSYM_DIAG2 = 12;   // shallow lines rising to the right
constexpr int32_t PATSYM_DIAG3 = 13;   // lines falling to the right at 45 degrees
constexpr int32_t PATSYM_DIAG4 = 14;   // shallow lines falling to the right
constexpr int32_t PATSYM_NOSHADE = 15; // background only
constexpr int32_t PATSYM_SOLID = 16;
constexpr int32_t PATSYM_HALFTONE = 17; // checkerboard
constexpr int32_t PATSYM_HATCH = 18;
constexpr int32_t PATSYM_DIAGHATCH = 19;
constexpr int32_t kPatternCount = 20;
// PatternRows: the eight rows of a pattern symbol, row 0 at the bottom; bit 0 is the leftmost pel.
// Unknown symbols give the solid pattern.
const uint8_t* PatternRows(int32_t symbol);

// ---- presentation spaces -------------------------------------------------------------------------
// GetPS: a presentation space for drawing at once into the window (outside WM_PAINT), current
// position (0, 0), default attributes. ReleasePS ends it.
HPS GetPS(HWND window);
bool ReleasePS(HPS ps);
// BeginPaint / EndPaint: the presentation space of a WM_PAINT; update gets the rectangle to
// repaint (the whole client area). NOTE: the window is repainted whole, so the update
// rectangle is always the client rectangle.
HPS BeginPaint(HWND window, Rect* update);
bool EndPaint(HPS ps);
// FillRect: fill the rectangle (left and bottom edges inclusive, right and top exclusive) with
// a colour index or system colour.
bool FillRect(HPS ps, const Rect& rect, int32_t color);

// Memory device contexts and their presentation spaces.
constexpr uint32_t OD_MEMORY = 8;
constexpr uint32_t PU_PELS = 0x0008;
constexpr uint32_t GPIT_MICRO = 0x1000;
constexpr uint32_t GPIA_ASSOC = 0x4000;
// OpenMemoryDC: a device context that draws into the bitmap selected into its presentation space.
HDC OpenMemoryDC();
bool CloseDC(HDC dc);
// CreatePS: a presentation space for a memory device context. width and height 0 mean "as the
// selected bitmap"; until a bitmap is selected the space draws nowhere (calls fail).
HPS CreatePS(HDC dc, int32_t width, int32_t height, uint32_t options);
bool DestroyPS(HPS ps);

// ---- bitmaps -------------------------------------------------------------------------------------
struct BitmapInfo {
    int32_t cx = 0, cy = 0;
    int32_t planes = 1;
    int32_t bitCount = 0; // bits per pel of the bitmap as loaded (4 for a 16-colour picture)
};
// LoadBitmap: the program's bitmap resource id (the Qt resource ":/kestrelon/bitmap<id>.bmp"),
// at its own size when cx and cy are 0, else scaled to cx x cy. nullptr when there is none.
HBITMAP LoadBitmap(HPS ps, uint32_t id, int32_t cx, int32_t cy);
// LoadBitmapFile: the same from a BMP or PNG file.
HBITMAP LoadBitmapFile(const std::string& path);
// CreateBitmap: a cx x cy bitmap; pels (0xRRGGBB, bottom row first) or white when nullptr.
HBITMAP CreateBitmap(int32_t cx, int32_t cy, const uint32_t* pels = nullptr);
bool QueryBitmapParameters(HBITMAP bitmap, BitmapInfo* info);
// SetBitmap: select the bitmap into a memory presentation space (nullptr deselects). Returns
// false for a window's presentation space or a bitmap selected elsewhere.
bool SetBitmap(HPS ps, HBITMAP bitmap);
// DeleteBitmap: NOTE: a bitmap still selected is deselected first.
bool DeleteBitmap(HBITMAP bitmap);
// QueryPel: the colour 0xRRGGBB of one pel, or -1 outside the drawing area.
int32_t QueryPel(HPS ps, Point point);

// ---- attributes ------------------------------------------------------------------------------------
// SetColor sets the colour of every primitive (lines, areas, text); SetBackColor the background
// colour of patterns; SetPattern the area pattern symbol.
bool SetColor(HPS ps, int32_t color);
bool SetBackColor(HPS ps, int32_t color);
bool SetPattern(HPS ps, int32_t symbol);
// Line attributes.
constexpr uint32_t PRIM_LINE = 1;
constexpr uint32_t LBB_COLOR = 0x0001;
constexpr uint32_t LBB_WIDTH = 0x0004;
constexpr int32_t LINEWIDTH_NORMAL = 1;
constexpr int32_t LINEWIDTH_THICK = 2;
struct LineBundle {
    int32_t color = CLR_DEFAULT;
    int32_t width = LINEWIDTH_NORMAL; // pels
};
// SetAttrs: the members of the bundle named by mask, for the primitive (PRIM_LINE only).
bool SetAttrs(HPS ps, uint32_t primitive, uint32_t mask, const LineBundle& bundle);

// ---- lines and curves --------------------------------------------------------------------------------
bool SetCurrentPosition(HPS ps, Point point);
bool QueryCurrentPosition(HPS ps, Point* point);
// Move: set the current position (inside an area it starts a new figure).
bool Move(HPS ps, Point point);
// Line: a straight line from the current position to point (both end pels drawn). NOTE: lines
// one pel wide (and the outlines of curves and areas) are set pel by pel by the layer, the same
// pels for every direction, rather than by Qt's rasterizer.
bool Line(HPS ps, Point point);
// PolyLine: straight segments from the current position through the points.
bool PolyLine(HPS ps, int32_t count, const Point* points);
// PolySpline: cubic Bezier curves from the current position, three points (two control points
// and the end point) per curve. NOTE: one or two points left over after the last whole curve
// are ignored.
bool PolySpline(HPS ps, int32_t count, const Point* points);
// PolyFillet: one smooth curve from the current position to the last point, tangent to the
// lines that join the points: it touches the middle of every inner joining line. With one
// point it is a straight line.
bool PolyFillet(HPS ps, int32_t count, const Point* points);
// Every one of them leaves the current position at its last point.

// ---- areas and boxes ---------------------------------------------------------------------------------
constexpr uint32_t BA_NOBOUNDARY = 0x0000;
constexpr uint32_t BA_BOUNDARY = 0x0001;
constexpr uint32_t BA_ALTERNATE = 0x0000;
constexpr uint32_t BA_WINDING = 0x0002;
// BeginArea: the lines and curves that follow outline an area instead of drawing. NOTE: the
// alternate filling rule (even-odd) is used unless BA_WINDING is given.
bool BeginArea(HPS ps, uint32_t options);
// EndArea: close every figure and fill the area with the pattern (colour where the pattern is
// set, background colour elsewhere); with BA_BOUNDARY the outline is drawn too.
bool EndArea(HPS ps);
constexpr uint32_t DRO_FILL = 1;
constexpr uint32_t DRO_OUTLINE = 2;
constexpr uint32_t DRO_OUTLINEFILL = 3;
// Box: the rectangle from the current position to corner (both corners included), its corners
// rounded by ellipses hRound wide and vRound high (0 for square corners). The current position
// does not change.
bool Box(HPS ps, uint32_t control, Point corner, int32_t hRound, int32_t vRound);

// ---- text ------------------------------------------------------------------------------------------------
struct FontMetrics {
    char faceName[32] = {};
    int32_t emHeight = 0; // the line step of the font in pels
    int32_t maxAscender = 0;
    int32_t maxDescender = 0;
    int32_t averageCharWidth = 0;
    int32_t maxCharIncrement = 0;
    int32_t externalLeading = 0;
};
bool QueryFontMetrics(HPS ps, FontMetrics* metrics);
// CharStringAt: the first count characters of text with the base line's left end at point;
// the current position moves to the end of the string.
bool CharStringAt(HPS ps, Point point, int32_t count, const char* text);

// ---- bit-block transfer
// ------------------------------------------------------------------------------------ Raster operations: the
// eight bits give the result for each combination of pattern (weight 4), source (2) and destination (1) bits;
// every 8-bit value is accepted.
constexpr uint32_t ROP_SRCCOPY = 0xCC;
constexpr uint32_t ROP_SRCPAINT = 0xEE;
constexpr uint32_t ROP_SRCAND = 0x88;
constexpr uint32_t ROP_SRCINVERT = 0x66;
constexpr uint32_t ROP_SRCERASE = 0x44;
constexpr uint32_t ROP_NOTSRCCOPY = 0x33;
constexpr uint32_t ROP_NOTSRCERASE = 0x11;
constexpr uint32_t ROP_MERGECOPY = 0xC0;
constexpr uint32_t ROP_MERGEPAINT = 0xBB;
constexpr uint32_t ROP_PATCOPY = 0xF0;
constexpr uint32_t ROP_PATPAINT = 0xFB;
constexpr uint32_t ROP_PATINVERT = 0x5A;
constexpr uint32_t ROP_DSTINVERT = 0x55;
constexpr uint32_t ROP_ZERO = 0x00;
constexpr uint32_t ROP_ONE = 0xFF;
constexpr uint32_t BBO_OR = 0;
constexpr uint32_t BBO_AND = 1;
constexpr uint32_t BBO_IGNORE = 2;
// BitBlt: copy from source to target combining pattern, source and destination pels bit by bit.
// points: with count 3, target lower left, target upper right (exclusive), source lower left;
// with count 4 also the source upper right (exclusive), and the source is stretched or
// compressed to the target. The pattern is the target's pattern symbol in its colour and
// background colour, aligned to the target's origin. source may be nullptr for operations that
// do not read it. Pels outside either drawing area are left out. NOTE: stretching picks the
// nearest source pel whatever the option (BBO_AND, BBO_OR and BBO_IGNORE give the same picture).
bool BitBlt(HPS target, HPS source, int32_t count, const Point* points, uint32_t rop, uint32_t options);

// ---- metafiles (SVG pictures)
// -------------------------------------------------------------------------------- LoadMetaFile: read and
// parse an SVG file; nullptr when it is missing or not a valid picture.
HMF LoadMetaFile(const std::string& path);
// The eight play option slots (values other than the defaults are accepted and change nothing).
constexpr int32_t PMF_SEGBASE = 0, PMF_LOADTYPE = 1, PMF_RESOLVE = 2, PMF_LCIDS = 3, PMF_RESET = 4,
                  PMF_SUPPRESS = 5, PMF_COLORTABLES = 6, PMF_COLORREALIZABLE = 7;
constexpr int32_t LT_DEFAULT = 0, RS_DEFAULT = 0, LC_LOADDISC = 3, RES_RESET = 2, SUP_DEFAULT = 0,
                  CTAB_REPLACE = 3, CREA_DEFAULT = 0;
// PlayMetaFile: draw the picture over the whole drawing area of ps, scaled to it. segments gets
// the number of top-level elements drawn; description (descriptionSize bytes) gets the picture's
// title, cut to fit. NOTE: the play options do not change how the picture is drawn.
bool PlayMetaFile(HPS ps, HMF metafile, int32_t optionCount, const int32_t* options, int32_t* segments,
                  int32_t descriptionSize, char* description);
bool DeleteMetaFile(HMF metafile);

// ---- recording, for the program's checks
// -------------------------------------------------------------------------
enum class DrawCall : int32_t {
    FillRect,
    SetColor,
    SetBackColor,
    SetPattern,
    SetAttrs,
    SetCurrentPosition,
    Move,
    Line,
    PolyLine,
    PolySpline,
    PolyFillet,
    BeginArea,
    EndArea,
    Box,
    CharStringAt,
    BitBlt,
    PlayMetaFile,
    SetBitmap,
    GetPS,
    ReleasePS,
};
// One drawing call as made: the space (its serial number and whether it draws into a window),
// the points and the other arguments in the order of the call, the text of CharStringAt, and
// whether it succeeded.
struct DrawRecord {
    DrawCall call;
    uint32_t space = 0;
    bool window = false;
    std::vector<Point> points;
    std::vector<int32_t> args;
    std::string text;
    bool ok = true;
};
// DrawRecorder: while installed with SetDrawRecorder, every presentation space made afterwards
// records each of its calls here (from any thread), and still draws.
struct DrawRecorder {
    std::mutex lock;
    std::vector<DrawRecord> records;
    std::vector<DrawRecord> Take();               // the records so far, emptying the list
    size_t Count(DrawCall call, int window = -1); // window: -1 any, 0 memory, 1 window spaces
};
// NOTE: a recorder must outlive every space made while it was installed.
void SetDrawRecorder(DrawRecorder* recorder); // nullptr stops recording of new spaces
// CreateRecordingPS: a presentation space over a bitmap of its own, cx x cy, white, that records
// its calls into recorder. DestroyPS ends it and its bitmap.
HPS CreateRecordingPS(int32_t cx, int32_t cy, DrawRecorder* recorder);

// ---- drawing time, for the program's benchmarks
// ------------------------------------------------------------------ SetDrawTiming: while on, the layer adds
// up the time spent inside its drawing calls on every thread; turning it on starts the sum at 0. DrawSeconds:
// the sum so far.
void SetDrawTiming(bool on);
double DrawSeconds();

} // namespace pf
