// Stub until the quote panel lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectMarket(LibraryContext& context) { return new StubObject(context, kKindObjectMarket); }

}  // namespace plotwick
