// libPlotwick.so as a host that knows only the public headers opens it: by
// dlopen, with the four entries a host needs (header only, for the host
// tests of this folder).
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>

#include "plotwick/plotwick.h"

namespace plotwick::testing {

struct HostLibrary {
  CreatePlotwickFn create = nullptr;
  StopPlotwickFn stop = nullptr;
  NewCreateObjectFn make = nullptr;
  PostPlotwickMessageFn post = nullptr;
};

// Opens the library at path (kept loaded for the process) and finds the
// entries; a failure says which step failed.
inline ::testing::AssertionResult OpenHostLibrary(const char* path, HostLibrary* out) {
  void* lib = ::dlopen(path, RTLD_NOW | RTLD_NODELETE);
  if (!lib) return ::testing::AssertionFailure() << ::dlerror();
  out->create = reinterpret_cast<CreatePlotwickFn>(::dlsym(lib, "Create_Plotwick"));
  out->stop = reinterpret_cast<StopPlotwickFn>(::dlsym(lib, "Stop_Plotwick"));
  out->make = reinterpret_cast<NewCreateObjectFn>(::dlsym(lib, "NewCreate_Object"));
  out->post = reinterpret_cast<PostPlotwickMessageFn>(::dlsym(lib, "PostPlotwickMessage"));
  if (!(out->create && out->stop && out->make && out->post))
    return ::testing::AssertionFailure() << "an entry is missing from " << path;
  return ::testing::AssertionSuccess();
}

}  // namespace plotwick::testing
