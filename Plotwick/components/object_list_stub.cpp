// Stub until the list lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectList(LibraryContext& context) { return new StubObject(context, kKindObjectList); }

}  // namespace plotwick
