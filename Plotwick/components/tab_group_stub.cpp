// Stub until the tab bar lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewTabGroup(LibraryContext& context) { return new StubObject(context, kKindTabGroup); }

}  // namespace plotwick
