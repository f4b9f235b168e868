/*
 * Builds an object of the requested kind and swaps it into the host's variable: NewCreateObject
 * asks ConstructKind, which picks the kind's own constructor function.
 */
#include "Plotwick/components/kind_constructors.h"
#include "plotwick/plotwick.h"

namespace plotwick {

PlotwickObject* ConstructKind(LibraryContext& context, int kind) {
  switch (kind) {
    case kKindTabGroup: return NewTabGroup(context);
    case kKindObjectStatus: return NewObjectStatus(context);
    case kKindObjectMarket: return NewObjectMarket(context);
    case kKindObjectList: return NewObjectList(context);
    case kKindObjectAccount: return NewObjectAccount(context);
    case kKindObjectMin: return NewObjectMin(context);
    case kKindObjectKline: return NewObjectKline(context);
    default: return nullptr;
  }
}

void NewCreateObject(LibraryContext& context, PlotwickObject** variable, int kind) {
  if (!variable) return;
  PlotwickObject* made = ConstructKind(context, kind);
  if (!made) return;
  // On entry *variable must be null or point to a live object, because a non-null old pointer gets
  // Destroy called on it.
  PlotwickObject* old = *variable;
  *variable = made;
  if (old) old->Destroy();
}

}  // namespace plotwick
