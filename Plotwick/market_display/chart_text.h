// Texts of the two charts as the canvas takes them.
#pragma once

#include <QString>

#include <cstdint>
#include <string>
#include <string_view>

namespace plotwick {

// UTF-8 bytes (the number helpers' texts) as a QString.
QString Utf8Text(std::string_view utf8);
// The date a bar or minute point stands for, "Y年M月D日": a CST midnight
// (a day bar) as its CST date, any other stamp on its own wall-clock date.
QString BarDateText(int64_t stamp);

}  // namespace plotwick
