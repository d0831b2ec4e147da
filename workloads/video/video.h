// The graphics test window, its thread, and the video tests drawn in it.
//
// Invariants: the window and everything the tests draw belong to the graphics thread; the
// requester (the runner or a composite score) waits on RunEvent while a test runs, so the
// tests write their own TestTable entries without a lock.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpi.h"
#include "platform/win.h"

// GraphicsThread: the graphics thread's body (argument unused); started once by the main window
// at its first paint with a stack of 8192 bytes.
void GraphicsThread(void* unused);
// GraphicsWindowProc: the procedure of class littleGuy.
pf::MResult GraphicsWindowProc(pf::HWND window, uint32_t message, pf::MParam p1, pf::MParam p2);
// The frame and client of the graphics test window (graphics thread).
extern pf::HWND GraphicsFrame;
extern pf::HWND GraphicsClient;
// VideoFilesDir: where the Metafile test finds its pictures (the program's shared data directory unless set).
extern std::string VideoFilesDir;

constexpr uint16_t kGraphicsFrameId = 257;
constexpr int32_t kBitmapId = 264;

// PlaceGraphicsWindow: place and show the window by the window-size option.
void PlaceGraphicsWindow();

// The frame of a video test.
struct VideoSession {
    pf::HPS ps = nullptr;
    int32_t width = 0, height = 0; // client rectangle: right and top edges
};
// DrainQueue: dispatch every message waiting for the graphics thread (a WM_QUIT is kept for
// the thread's loop).
void DrainQueue();
// WriteWindowOption: the "Graphics Window Option" information line.
void WriteWindowOption();
// BeginVideoTest: option line, placement, presentation space and client size.
VideoSession BeginVideoTest();
// HideGraphicsWindow: hide the frame and deactivate it.
void HideGraphicsWindow();
// EndVideoTest: hide the window, release the space, drain the queue.
void EndVideoTest(VideoSession& session);
// ClearWindow: fill the whole client rectangle with the window colour.
bool ClearWindow(const VideoSession& session);
// ReportVideoTest: the outcome of a test (halted, failed with errorText, or its time), storing
// the time in Result when storeResult.
void ReportVideoTest(int testId, bool failed, const char* errorText, bool storeResult);

// The video tests; each returns 0 on success, 1 after an error or a halt.
int MetafileTest();
int BitmapTest(int32_t repetitions, int testId); // testId 14 copies, 15 stretches
int TextDisplayTest(int32_t pages);
int SimpleVectorsTest(int32_t lastPass);
int ComplexVectorsTest();
int FilledVectorsTest();
int HanoiTest();
// HanoiPaint: repaint the whole Towers of Hanoi scene from the peg state.
void HanoiPaint(pf::HWND window);
