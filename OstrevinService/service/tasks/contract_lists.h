// The contract lists handed to the host as comma texts.
#pragma once

#include <cstddef>
#include <string>

namespace ostrevin {

// Copies list into buf (bufSize bytes, terminator included). A list that
// does not fit is cut after its last whole id (the host subscribes these
// lists, so no id may come out shortened) and a warning naming what is
// logged. Returns buf.
const char* CopyListCut(const std::string& list, char* buf, size_t bufSize, const char* what);

}  // namespace ostrevin
