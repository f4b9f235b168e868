/*
 * Builds the three page controllers from one set of dependencies and routes the window's hooks to
 * them. Their callbacks capture this object, which passes the include-options flag to and from the
 * main window controller and opens the picker for the data centre page.
 */
#include "Velquist/pages/page_handlers.h"

#include "Velquist/app/main_window.h"
#include "Velquist/app/main_window_controller.h"
#include "Velquist/pages/contract_picker.h"
#include "Velquist/pages/data_centre_controller.h"
#include "Velquist/pages/products_page_controller.h"

namespace velquist {

PageHandlers::PageHandlers(PageHandlersDeps deps) : d_(std::move(deps)) {
  MainWindow& w = *d_.window;
  auto includeOptions = [this] { return IncludeOptions(); };

  ProductsPageController::Deps p;
  p.page = w.productsPage;
  p.bridge = d_.bridge;
  p.settings = d_.settings;
  p.prompts = d_.prompts;
  p.includeOptions = includeOptions;
  // Has no effect until Attach has set the controller.
  p.setIncludeOptions = [this](bool on) {
    if (controller_) controller_->SetIncludeOptions(on);
  };
  p.list = d_.list;
  products_ = std::make_unique<ProductsPageController>(std::move(p));

  ContractPickerHost::Deps h;
  h.owner = &w;
  h.picker.bridge = d_.bridge;
  h.picker.sink = d_.sink;
  h.picker.includeOptions = includeOptions;
  h.picker.createTabGroup = d_.createTabGroup401;
  // Maps the button that opened the picker to the box for its codes; another opener gives null.
  h.boxOf = [&w](QWidget* opener) -> QLineEdit* {
    if (opener == w.marketPage->addCustom) return w.marketPage->customCodes;
    if (opener == w.dataCentrePage->addCache) return w.dataCentrePage->cacheCodes;
    return nullptr;
  };
  picker_ = std::make_unique<ContractPickerHost>(std::move(h));

  DataCentreController::Deps c;
  c.page = w.dataCentrePage;
  c.bridge = d_.bridge;
  c.state = d_.state;
  c.settings = d_.settings;
  c.prompts = d_.prompts;
  c.sink = d_.sink;
  c.includeOptions = includeOptions;
  c.openPicker = [this](QWidget* opener) { picker_->Open(opener); };
  dataCentre_ = std::make_unique<DataCentreController>(std::move(c));
}

// The fill ends here, while products_ and the other members still exist.
PageHandlers::~PageHandlers() { JoinWorkers(); }

void PageHandlers::JoinWorkers() { products_->JoinFill(); }

// False as long as no controller is attached.
bool PageHandlers::IncludeOptions() const { return controller_ && controller_->IncludeOptions(); }

// The hooks capture this, so they must not be called after it is destroyed.
void PageHandlers::AddHooks(PageHooks& hooks) {
  hooks.productsFirstShown = [this] { products_->OnFirstShown(); };
  hooks.applyCacheSubscription = [this] { dataCentre_->ApplyCacheSubscription(); };
  hooks.openPicker = [this](QWidget* opener) { picker_->Open(opener); };
  hooks.pickerResult = [this](const QByteArray& codes) { picker_->OnPickerResult(codes); };
}

}  // namespace velquist
