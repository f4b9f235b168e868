// Test helper: the TextOut lines of a RecordingCanvas log as fields.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "Plotwick/components/recording_canvas.h"

namespace plotwick {

struct RecordedText {
  int x = 0, y = 0;
  uint32_t color = 0;
  int points = 0;
  std::string text;  // UTF-8
};

// Lines look like: TextOut 4,2 color=0 font=微软雅黑/9 "text"
inline std::vector<RecordedText> RecordedTexts(const RecordingCanvas& c) {
  std::vector<RecordedText> out;
  for (const std::string& line : c.Lines("TextOut ")) {
    RecordedText t;
    unsigned long color = 0;
    // Lines that do not fit the format are skipped, not reported, so a test sees them only as
    // missing entries.
    if (std::sscanf(line.c_str(), "TextOut %d,%d color=%lu", &t.x, &t.y, &color) != 3) continue;
    t.color = static_cast<uint32_t>(color);
    const size_t font = line.find(" font=");
    const size_t open = line.find('"');
    if (font == std::string::npos || open == std::string::npos || line.back() != '"') continue;
    // Searching backwards from the opening quote finds the slash before the point size and ignores
    // slashes inside the text.
    const size_t slash = line.rfind('/', open);
    if (slash == std::string::npos || slash < font) continue;
    t.points = std::atoi(line.c_str() + slash + 1);
    // Drops only the outer quotes, so quotes within the text survive: for "ab" opening at 40, the
    // line is 44 long and 44 - 40 - 2 = 2 characters remain.
    t.text = line.substr(open + 1, line.size() - open - 2);
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace plotwick
