// One of the program's component variables (list 103, the status bar, lists
// 105, 102 and 104, tab bars 101, 100 and 401).
//
// It starts holding a do-nothing proxy. Create() (GUI thread) asks the
// library for an object of its kind and publishes it atomically, so a
// thread that calls get() sees either the old or the new object, never a
// half-made one. What it held before is dealt with after the new object is
// published: a proxy is kept until Destroy() (another thread may still be in
// one of its do-nothing calls), a library object is destroyed through its
// own Destroy, which waits for its running callbacks.
//
// get() may be called from any thread; Create() and Destroy() only on the
// GUI thread. Destroy() (at exit, after the engine is released) ends the
// object it holds and every kept proxy; the variable then holds a fresh
// proxy, so a late caller still meets a harmless object.
#pragma once

#include <atomic>
#include <vector>

#include "Velquist/engine_link/plotwick_loader.h"
#include "Velquist/engine_link/plotwick_proxies.h"

namespace velquist {

template <typename Interface, typename Proxy>
class PlotwickVariable {
 public:
  explicit PlotwickVariable(int kind) : kind_(kind), current_(new Proxy()) {}
  ~PlotwickVariable() {
    Destroy();
    current_.load()->Destroy();
  }
  PlotwickVariable(const PlotwickVariable&) = delete;
  PlotwickVariable& operator=(const PlotwickVariable&) = delete;

  Interface* get() const { return static_cast<Interface*>(current_.load(std::memory_order_acquire)); }
  Interface* operator->() const { return get(); }
  int kind() const { return kind_; }
  // True while the variable holds the library's object.
  bool HoldsLibraryObject() const { return fromLibrary_; }

  // 1 when the library made a new object (now held), 0 otherwise.
  int Create(PlotwickLoader& loader) {
    PlotwickObject* stand = new Proxy();
    PlotwickObject* slot = stand;
    loader.NewCreate_Object(&slot, kind_);
    if (slot == stand) {  // no library, or it refused the kind
      stand->Destroy();
      return 0;
    }
    // The library destroyed the stand-in it found in slot.
    PlotwickObject* old = current_.exchange(slot, std::memory_order_acq_rel);
    if (fromLibrary_) {
      old->Destroy();
    } else {
      retired_.push_back(old);
    }
    fromLibrary_ = true;
    return 1;
  }

  void Destroy() {
    PlotwickObject* old = current_.exchange(new Proxy(), std::memory_order_acq_rel);
    old->Destroy();
    for (PlotwickObject* p : retired_) p->Destroy();
    retired_.clear();
    fromLibrary_ = false;
  }

 private:
  const int kind_;
  std::atomic<PlotwickObject*> current_;
  std::vector<PlotwickObject*> retired_;
  bool fromLibrary_ = false;
};

using ObjectListVariable = PlotwickVariable<ObjectList, ObjectListProxy>;
using ObjectStatusVariable = PlotwickVariable<ObjectStatus, ObjectStatusProxy>;
using TabGroupVariable = PlotwickVariable<TabGroup, TabGroupProxy>;

}  // namespace velquist
