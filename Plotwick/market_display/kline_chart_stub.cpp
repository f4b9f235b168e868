// Stub until the K-line chart lands (see kind_constructors.h).
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/stub_object.h"

namespace plotwick {

PlotwickObject* NewObjectKline(LibraryContext& context) { return new StubObject(context, kKindObjectKline); }

}  // namespace plotwick
