// The TDX K-line import: for every instrument that already has an engine
// day, 1-minute or 5-minute file, the matching TDX file is read and its
// bars merged in. A bar the engine stored is never replaced; a day or file
// that already holds every TDX bar is left untouched. Runs on the import
// task thread while the bar IO thread keeps writing the same files: each
// read-merge-write holds the file's lock (a minute file's per trading day,
// so the IO thread never waits for a whole file).
#pragma once

#include <atomic>
#include <string>
#include <vector>

namespace ostrevin {

struct TdxImportOptions {
  std::string tdxFolder;  // TDX installation folder, GBK as the host gives it
  bool day = false;
  bool min1 = false;
  bool min5 = false;
  // Set to end the run early (between keys and between days).
  const std::atomic<bool>* cancel = nullptr;
  // The engine's data directory the files are found and written under.
  std::string dataDir;
};

// Imports every listed period. Returns the number of instrument keys
// processed (keys that failed are not counted); logs a summary.
int ImportTdxAll(const TdxImportOptions& options);

class TdxSourceFinder;

// Imports one key (a StateKey) of one period ("dayk", "min1k", "min5k")
// into its file under dataDir.
// Returns the number of bars added, 0 when there was nothing to add or no
// usable TDX file, and -1 when a file of the engine could not be read or
// written (the key is then left as far as it got, and not counted).
int ImportTdxKey(const std::string& dataDir, TdxSourceFinder& finder, const std::string& key, const char* dataType,
                 const std::atomic<bool>* cancel = nullptr);

// The TDX code of an instrument: the InstrumentID itself, except for CZCE
// (czce set), whose code keeps letters and digits only and gets the decade
// digit of the year in front of a three-digit number (MA509 -> MA2509 in
// the 2020s); the decade is the one that puts the year between eight years
// ago and next year, counted from currentYear.
std::string TdxCode(const std::string& instrumentId, bool czce, int currentYear);

// Finds TDX files under one installation folder (UTF-8). Folder and file
// names are matched exactly first and then without regard to ASCII case,
// as folders copied from Windows may be spelt either way; listings are
// cached for the finder's life.
class TdxSourceFinder {
 public:
  explicit TdxSourceFinder(std::string tdxFolderUtf8);
  // Full path of the TDX file of key for the period ("dayk", "min1k",
  // "min5k"), or empty when key or the period is unknown. The file may not
  // exist; *exists tells.
  std::string SourcePath(const char* dataType, const std::string& key, bool* exists);
  const std::string& folder() const { return folder_; }

 private:
  // dir/name with name matched case-insensitively when not found as it is;
  // empty when there is no such entry.
  std::string Resolve(const std::string& dir, const std::string& name);

  std::string folder_;
  struct Listing {
    std::string dir;
    std::vector<std::string> names;
  };
  std::vector<Listing> listings_;
};

}  // namespace ostrevin
