// Stands in for a kind that has not landed yet: an object without windows
// that reports nothing and takes no quotes. Its kind is kept for tests.
#pragma once

#include "plotwick/plotwick.h"

namespace plotwick {

class LibraryContext;

class StubObject final : public PlotwickObject {
 public:
  StubObject(LibraryContext& context, int kind) : context_(context), kind_(kind) {}
  void Destroy() override { delete this; }
  PlotwickObject* Clone() override { return new StubObject(context_, kind_); }
  int kind() const { return kind_; }
  bool IsCreated() const { return false; }

 private:
  ~StubObject() = default;
  LibraryContext& context_;
  int kind_;
};

}  // namespace plotwick
