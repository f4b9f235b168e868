// Stub until the status bar lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectStatus(LibraryContext& context) { return new StubObject(context, kKindObjectStatus); }

}  // namespace plotwick
