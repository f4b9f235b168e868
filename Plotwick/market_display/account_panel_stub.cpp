// Stub until the trading-account panel lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectAccount(LibraryContext& context) { return new StubObject(context, kKindObjectAccount); }

}  // namespace plotwick
