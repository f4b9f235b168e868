// The data directory the files and the log live under, in UTF-8 (Init
// converts the host's GBK path once; every path inside the engine is UTF-8
// from then on).
#pragma once

#include <string>

namespace ostrevin {

// Published as a whole value: readers always see a complete string.
void SetDataDirectory(const std::string& path);
std::string DataDirectory();
// The folder of the log files for a data directory: its parent (found by the
// last '/' after trailing slashes are removed) + "/OstrevinLog"; empty when
// there is no '/'.
std::string LogFolderFor(const std::string& dataDirectory);

}  // namespace ostrevin
