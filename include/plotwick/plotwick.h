// The interface a host sees of libPlotwick.so, the UI component library.
//
// Loading: dlopen the library with RTLD_NOW | RTLD_NODELETE and never
// unload it (objects' widgets and queued events refer to its code). Only
// the five functions below are exported; look them up with dlsym under the
// names of the *Fn types' functions.
//
// Order of use (the host's GUI thread unless said otherwise):
//   1. Create_Plotwick(0, configFolder) after the QApplication exists.
//   2. NewCreate_Object(&variable, kind), then the kind's Create operation
//      (the kinds' own headers in include/plotwick/).
//   3. PostPlotwickMessage from any thread, to feed quotes to the objects
//      that registered for an instrument.
//   4. variable->Destroy() for every object (any thread; see below).
//   5. Stop_Plotwick().
//
// Texts at this interface are GBK, NUL terminated, owned by the caller and
// copied when kept; nothing is written back into them.
#pragma once

#include <cstddef>
#include <cstdint>

#define PLOTWICK_EXPORT __attribute__((visibility("default")))

// Every object of the library. Its operations are virtual functions called
// in slot order (hosts and proxies implement and call them by slot), so the
// order is the interface: never add, remove or reorder one. Each kind's
// interface derives from this one and continues at slot 2. There is no
// virtual destructor on purpose (it would take slots): an object ends only
// through Destroy.
class PlotwickObject {
 public:
  // Slot 0. Releases everything the object owns and deletes it: its
  // callbacks are released first (waiting for one that runs on another
  // thread, so none runs once Destroy returns), its dispatch entries are
  // removed, its timers stop, and its widgets are deleted on the GUI thread
  // (at once when called there, else queued; a widget whose parent went
  // first is skipped). The pointer is dangling afterwards.
  virtual void Destroy() = 0;
  // Slot 1. A new object of the same kind holding copies of the settings and
  // data, without windows or callbacks (not created: the host calls its
  // Create again). Owned by the caller, ended with its Destroy.
  virtual PlotwickObject* Clone() = 0;

 protected:
  ~PlotwickObject() = default;
};

// Object kinds of NewCreate_Object.
enum PlotwickKind : int {
  kKindTabGroup = 201,       // TabGroup, tab bar
  kKindObjectList = 202,     // ObjectList, list
  kKindObjectMin = 203,      // ObjectMin, minute chart
  kKindObjectKline = 204,    // ObjectKline, K-line chart
  kKindObjectMarket = 205,   // ObjectMarket, quote panel
  kKindObjectStatus = 211,   // ObjectStatus, status bar
  kKindObjectAccount = 212,  // ObjectAccount, trading-account panel
};

// Thread messages of the dispatch thread (PostPlotwickMessage).
constexpr uint32_t DispatchQuoteMessage = 74409;  // code + a 470-byte QuoteSnapshot
constexpr uint32_t DispatchQuitMessage = 999999;  // ends the dispatch thread

// Limits of PostPlotwickMessage.
constexpr size_t kPlotwickMaxCodeBytes = 80;
constexpr size_t kPlotwickQueueCapacity = 65536;

// Events of an ObjectList's event callback.
constexpr int kListEventRowClick = 513;          // a = 1-based row or -1, b = row text
constexpr int kListEventRowDoubleClick = 515;    // a = selected row, b = its text
constexpr int kListEventVisibleRows = 441201;    // a = reason, b = visible-keys text

// An object's place in its parent's client area, pixels.
struct RectRecord {
  int32_t left;
  int32_t top;
  int32_t width;
  int32_t height;
};
static_assert(sizeof(RectRecord) == 16);

// A font as the status bar's Create takes it: the five style fields are 0
// in every record the system builds; size in points; face GBK.
struct FontRecord {
  int32_t style[5];
  int32_t size;
  const char* face;
};
static_assert(sizeof(FontRecord) == 32);
static_assert(offsetof(FontRecord, size) == 20);
static_assert(offsetof(FontRecord, face) == 24);

extern "C" {

// GUI thread, after the QApplication exists. Keeps value (never read) and
// folder (GBK; where Plotwick.ini lives; empty or null: the program's
// folder), installs the font substitutions, starts the dispatch thread and
// returns its thread id, which PostPlotwickMessage takes. A second call
// keeps the running thread and returns the same id (the folder is taken
// again). Returns 0, starting nothing, without a QApplication or off its
// thread.
PLOTWICK_EXPORT int Create_Plotwick(int value, const char* folder);

// Any thread. Stops the dispatch thread and waits for it: no callback of
// the dispatch thread runs once it returns. Messages still queued are
// dropped. Called from a callback on the dispatch thread itself it cannot
// wait: it only asks the thread to end. Before Create_Plotwick it does
// nothing. Always 1.
PLOTWICK_EXPORT int Stop_Plotwick();

// Any thread. Builds an object of kind (tested in the order 201, 211, 205,
// 202, 212, 203, 204), stores it in *variable, then destroys the object
// *variable held before (after the new one is stored). Another kind, or a
// null variable, changes nothing. No window is made: the host calls the
// kind's Create next.
PLOTWICK_EXPORT void NewCreate_Object(PlotwickObject** variable, int kind);

// The version banner; owned by the library, valid while it is loaded.
PLOTWICK_EXPORT const char* GetPlotwickVersion();

// Any thread. Queues a message for the dispatch thread: 1 when queued, 0
// when refused. The code (GBK) and the record are copied before it returns,
// so the caller may free or reuse both at once. DispatchQuoteMessage needs a
// code of 1..80 bytes and record/size a whole 470-byte QuoteSnapshot; the
// dispatch thread then calls, in table order and in posting order, every
// registered object whose key holds "@" + code as a whole "@"-token (key
// "@IH2501@IF2501" matches "IF2501"; "@IF2501-C-3000" and "@if2501" do
// not). DispatchQuitMessage takes no code or record and ends the thread as
// Stop_Plotwick would, without waiting. Refused: a threadId that is not the
// running dispatch thread's, any other message, a bad code or record, or a
// full queue (kPlotwickQueueCapacity messages waiting).
PLOTWICK_EXPORT int PostPlotwickMessage(int threadId, uint32_t message, const char* code,
                                        const void* record, size_t size);

}  // extern "C"

// The exports' types, for dlsym.
using CreatePlotwickFn = int (*)(int, const char*);
using StopPlotwickFn = int (*)();
using NewCreateObjectFn = void (*)(PlotwickObject**, int);
using GetPlotwickVersionFn = const char* (*)();
using PostPlotwickMessageFn = int (*)(int, uint32_t, const char*, const void*, size_t);
