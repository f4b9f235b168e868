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
