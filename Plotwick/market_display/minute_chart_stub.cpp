// Stub until the minute chart lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectMin(LibraryContext& context) { return new StubObject(context, kKindObjectMin); }

}  // namespace plotwick
