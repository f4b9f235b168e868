// The gate every callback of the library passes through: callbacks into an
// object (dispatch entries, canvas renders and window procedures, timers)
// and from it to the host (selection and list events) all run through the
// object's Binding, so that none runs once the object is destroyed.
//
// Contract:
// - An object makes one Binding (shared_ptr) when it is built and hands
//   copies to whatever may call it later (dispatch entries, its canvas,
//   timers, lambdas queued to the GUI thread). They keep the Binding alive,
//   never the object.
// - Call(fn) runs fn while the binding is bound and returns true; once
//   released it runs nothing and returns false. Calls on different threads
//   may overlap (the object's own lock orders its data); nothing is held
//   while fn runs, so fn may take the object's lock, and the object may
//   call through its binding while it holds that lock.
// - Release() (the first step of Destroy) unbinds and waits for the calls
//   running on other threads to return; a call running on the releasing
//   thread itself (Destroy from inside the object's own callback) is not
//   waited for. Release is idempotent and safe on any thread.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

class PlotwickObject;

namespace plotwick {

class Binding {
 public:
  explicit Binding(PlotwickObject* object) : object_(object) {}
  Binding(const Binding&) = delete;
  Binding& operator=(const Binding&) = delete;

  static std::shared_ptr<Binding> Make(PlotwickObject* object) { return std::make_shared<Binding>(object); }

  // The bound object (for identity, e.g. RewriteKey); null once released.
  PlotwickObject* object() const {
    std::lock_guard<std::mutex> hold(mu_);
    return object_;
  }
  bool bound() const { return object() != nullptr; }

  template <class F>
  bool Call(F&& fn) {
    if (!Enter()) return false;
    struct Leaver {
      Binding* b;
      ~Leaver() { b->Leave(); }
    } leave{this};
    std::forward<F>(fn)();
    return true;
  }

  void Release();

 private:
  bool Enter();
  void Leave();

  mutable std::mutex mu_;
  std::condition_variable idle_;
  PlotwickObject* object_;                 // guarded by mu_
  std::vector<std::thread::id> running_;   // guarded by mu_: one per running call
};

}  // namespace plotwick
