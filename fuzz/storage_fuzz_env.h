// A data directory for the storage fuzzers: created once under /tmp, with
// logging off. Each input is written to one data file the readers open.
#pragma once

#include <stdlib.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "OstrevinService/core/data_directory.h"
#include "OstrevinService/core/host_callback.h"
#include "OstrevinService/core/host_events.h"
#include "OstrevinService/core/settings.h"
#include "OstrevinService/engine/storage/data_path.h"

namespace ostrevin::fuzz {

// Installs host events without a callback (nothing is logged) whose data
// directory is path; kept for the process's life.
inline void InstallFuzzDataDirectory(const std::string& path) {
  static Settings settings;
  static TradingDay day;
  static DataRoot root;
  static HostEvents events(settings, day, root);
  root.Set(path);
  InstallHostEvents(&events);
}

inline void InitStorageFuzzDir() {
  static bool done = false;
  if (done) return;
  done = true;
  char tmpl[] = "/tmp/ostrevin_storage_fuzz_XXXXXX";
  const char* dir = mkdtemp(tmpl);
  if (!dir) __builtin_trap();
  InstallFuzzDataDirectory(std::string(dir) + "/data");
}

inline std::vector<uint8_t> Slurp(const std::string& path) {
  std::vector<uint8_t> b;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return b;
  uint8_t buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) b.insert(b.end(), buf, buf + n);
  std::fclose(f);
  return b;
}

// The file of (kind, key, day) made from a valid template: cut to a length
// chosen by the first input byte (>= 128: kept whole), then the rest of the
// input XOR-ed over it from offset 0 (and appended beyond its end), so the
// fuzzer reaches the checks behind a valid magic at once. Returns the path.
inline std::string PutFile(const char* kind, const char* key, const char* day, const std::vector<uint8_t>& tmpl,
                           const uint8_t* data, size_t size) {
  std::vector<uint8_t> bytes = tmpl;
  if (size > 0) {
    if (data[0] < 128) bytes.resize(bytes.size() * data[0] / 128);
    ++data;
    --size;
  }
  if (bytes.size() < size) bytes.resize(size);
  for (size_t i = 0; i < size; ++i) bytes[i] ^= data[i];
  std::string path = BuildDataFilePath(DataDirectory(), kind, key, day, true).path;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) __builtin_trap();
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return path;
}

}  // namespace ostrevin::fuzz
