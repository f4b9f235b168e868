// Helpers for tests of Qt code (link plotwick_testing; it brings the test
// main: an offscreen QApplication, see gui_test_main.cpp).
//
// - SaveScreenshot(image, name) writes name.png into the build folder's
//   "screenshots" folder, for a person to look at; tests call it for every
//   picture worth seeing.
// - Pixel probes read a QImage as COLORREF values.
// - WaitFor pumps the GUI thread's events until a condition holds (no fixed
//   sleeps: tests must pass on a loaded machine).
// - HostWindowTest is a fixture with a shown top-level host window and a
//   library context whose Plotwick.ini lives in a fresh temp folder.
#pragma once

#include <gtest/gtest.h>

#include <QImage>
#include <QRect>
#include <QTemporaryDir>
#include <QWidget>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "Plotwick/components/library_context.h"

namespace plotwick::testing {

// Writes the image; returns the file's path (empty when it failed).
std::string SaveScreenshot(const QImage& image, const std::string& name);
// The folder SaveScreenshot writes into.
std::string ScreenshotFolder();

// COLORREF of one pixel (0xFFFFFFFF outside the image).
uint32_t PixelAt(const QImage& image, int x, int y);
// Pixels of area that have colour exactly.
int CountPixels(const QImage& image, const QRect& area, uint32_t color);
// True when every pixel of area has colour.
bool AreaIs(const QImage& image, const QRect& area, uint32_t color);
// Smallest rectangle holding every pixel of colour (null when none).
QRect BoundsOf(const QImage& image, uint32_t color);
// Smallest rectangle holding every pixel that differs from background.
QRect InkBounds(const QImage& image, uint32_t background);

// Pumps events until done() holds or timeoutMs passes; returns done().
bool WaitFor(const std::function<bool()>& done, int timeoutMs = 10000);
// Pumps the events already posted (queued calls, deferred deletes).
void PumpEvents();

// A GBK text from a UTF-8 literal.
std::string Gbk(const char* utf8);

class HostWindowTest : public ::testing::Test {
 protected:
  HostWindowTest();
  ~HostWindowTest() override;

  QWidget* host() { return host_.get(); }
  LibraryContext& context() { return *context_; }
  std::string settings_folder() const { return folder_.path().toStdString(); }

 private:
  QTemporaryDir folder_;
  std::unique_ptr<LibraryContext> context_;
  std::unique_ptr<QWidget> host_;
};

}  // namespace plotwick::testing
