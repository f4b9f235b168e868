// The handlers of the products page, the data centre page's storage and
// cache groups and the contract picker, wired to the main window: they fill
// the window's page hooks (first visit, cache subscription at the first
// activation, the picker's openers and its 8001 answer).
//
// Make it after the MainWindow and before its controller (AddHooks goes into
// the controller's deps), then Attach the controller. Destroy it before the
// window; JoinWorkers (also run by the destructor) ends the first-visit fill.
#pragma once

#include <functional>
#include <memory>

#include "Velquist/pages/settings_access.h"

class ObjectList;
class TabGroup;

namespace velquist {

class AppState;
class ContractPickerHost;
class DataCentreController;
class FeedbackSink;
class MainWindow;
class MainWindowController;
class OstrevinBridge;
class ProductsPageController;
class Prompts;
struct PageHooks;

struct PageHandlersDeps {
  MainWindow* window = nullptr;
  OstrevinBridge* bridge = nullptr;
  AppState* state = nullptr;
  SettingsAccess settings;
  Prompts* prompts = nullptr;
  FeedbackSink* sink = nullptr;
  std::function<ObjectList*(int id)> list;  // lists 104 and 105, any thread
  std::function<TabGroup*()> createTabGroup401;
};

class PageHandlers {
 public:
  explicit PageHandlers(PageHandlersDeps deps);
  ~PageHandlers();
  PageHandlers(const PageHandlers&) = delete;
  PageHandlers& operator=(const PageHandlers&) = delete;

  void AddHooks(PageHooks& hooks);
  // The include-options flag lives in the controller.
  void Attach(MainWindowController* controller) { controller_ = controller; }
  void JoinWorkers();

  ProductsPageController& products() { return *products_; }
  DataCentreController& dataCentre() { return *dataCentre_; }
  ContractPickerHost& picker() { return *picker_; }

 private:
  bool IncludeOptions() const;

  PageHandlersDeps d_;
  MainWindowController* controller_ = nullptr;
  std::unique_ptr<ProductsPageController> products_;
  std::unique_ptr<DataCentreController> dataCentre_;
  std::unique_ptr<ContractPickerHost> picker_;
};

}  // namespace velquist
