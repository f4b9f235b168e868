// One constructor function per kind, called by NewCreate_Object. Each
// builds an object of its kind (no widgets: the host calls the kind's
// Create next) that keeps context for its whole life, and returns it.
//
// How a kind's owner lands the kind: each function is defined in a file of
// its own, a stub at first (e.g. tab_group_stub.cpp: an object that makes
// no windows and reports not created). Replace that one file by the kind's
// sources: delete the stub, and in Plotwick/CMakeLists.txt change the
// kind's one line of the kinds' source list to the kind's sources or
// library. Nothing else in the frame changes.
//
// A kind in outline (the frame's rules; see binding.h, pw_canvas.h,
// dispatch_table.h, canvas.h):
//   ObjectFoo(LibraryContext& c) : context_(c), binding_(Binding::Make(this)) {}
//   Create(args):            GUI thread
//     if (!context_.started()) return;            // before Create_Plotwick
//     canvas_ = new PwCanvas(binding_, parent);   // a QPointer<PwCanvas>
//     canvas_->SetRenderer([this](QSize s) { State copy = CopyUnderLock(); return Render(copy, s); });
//     canvas_->SetWindowProc([this](QWidget* w, uint32_t m, uintptr_t wp, intptr_t lp) { ... });
//     context_.dispatch().Register(binding_, key /* may be "" */, [this](const QuoteSnapshot* q) { ... });
//     created_.store(true);                        // IsCreated and visibility: atomics
//   Data from any thread:    lock; change state_; unlock; canvas_->RequestRender();
//   Host callbacks:          binding_->Call([&] { callback_(...); }), not under the object's lock
//                            (the host may call straight back into the object).
//   Timers:                  QTimer children of the canvas (they go with it), callbacks via binding_.
//   Destroy():               binding_->Release(); context_.dispatch().RemoveAll(binding_.get());
//                            DeleteOnGuiThread(canvas_); delete this;
//   Clone():                 a new object with copies of the settings and data, not created.
// Render(state, size) -> QImage draws through a Canvas& (an ImageCanvas for
// the widget, a RecordingCanvas in tests) and touches no widget.
#pragma once

class PlotwickObject;

namespace plotwick {

class LibraryContext;

PlotwickObject* NewTabGroup(LibraryContext& context);      // 201
PlotwickObject* NewObjectStatus(LibraryContext& context);  // 211
PlotwickObject* NewObjectMarket(LibraryContext& context);  // 205
PlotwickObject* NewObjectList(LibraryContext& context);    // 202
PlotwickObject* NewObjectAccount(LibraryContext& context); // 212
PlotwickObject* NewObjectMin(LibraryContext& context);     // 203
PlotwickObject* NewObjectKline(LibraryContext& context);   // 204

// The factory: an object of kind, or null for a kind that is none of the
// seven (tested in the order 201, 211, 205, 202, 212, 203, 204).
PlotwickObject* ConstructKind(LibraryContext& context, int kind);

// NewCreate_Object's work: the new object into *variable, then the old one
// destroyed. An unknown kind or a null variable changes nothing.
void NewCreateObject(LibraryContext& context, PlotwickObject** variable, int kind);

}  // namespace plotwick
