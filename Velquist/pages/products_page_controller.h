// Behaviour of the products and contracts page: the product list (list 105)
// and the contract list (list 104, narrowed by the contract class), the
// downloads and the two background updates, and the include-options flag.
//
// Threads: handlers run on the GUI thread. The first visit also fills the
// contract list on a thread of its own (joined by JoinFill, the destructor
// and the program's worker stops). Each fill takes a number when it begins
// and hands its rows over, in one SetRows, only when no later fill of the
// same list has begun, so a slow early fill never covers a later choice.
// The engine's class lists come as copies the bridge makes one call at a
// time (the engine rewrites their buffers at every call).
#pragma once

#include <QObject>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

#include "Velquist/pages/settings_access.h"

class ObjectList;
struct InstrumentRecord;

namespace velquist {

class OstrevinBridge;
class ProductsPage;
class Prompts;

class ProductsPageController : public QObject {
 public:
  struct Deps {
    ProductsPage* page = nullptr;
    OstrevinBridge* bridge = nullptr;
    SettingsAccess settings;
    Prompts* prompts = nullptr;
    // The program-wide include-options flag (any thread).
    std::function<bool()> includeOptions;
    std::function<void(bool)> setIncludeOptions;
    // List 104 or 105 (null when there is none); any thread.
    std::function<ObjectList*(int id)> list;
  };

  explicit ProductsPageController(Deps d);
  ~ProductsPageController() override;  // joins the first-visit fill

  // First visit of the page: products on this thread for classes 0 and 3,
  // contracts on the first-visit thread.
  void OnFirstShown();
  // kind 0: every product; kind 1: the night products. Any thread.
  void FillProductList(int kind);
  // The contracts of one class (0 all, 1 main, 2 second main, 3 night). Any thread.
  void FillContractList(int contractClass);
  void JoinFill();

  void OnContractClassSelected(int index);
  void OnUpdateNightProductsClicked();
  void OnUpdateMainContractsClicked();
  void OnUpdateExchangesClicked();
  void OnUpdateProductsClicked();
  void OnUpdateInstrumentsClicked();
  void OnIncludeOptionsClicked(bool checked);

  // List 104's text of one contract: the query page's contract row with
  // the main flag coloured (主力 255, 次主力 128, 普通 0). GBK.
  static std::string ContractListRow(const InstrumentRecord& r);

 private:
  struct Handover {
    std::mutex mutex;              // held while checking and handing over
    std::atomic<uint64_t> latest{0};
  };
  int CurrentClass() const;
  void FillContracts(int contractClass, uint64_t ticket);
  void HandOver(Handover& h, uint64_t ticket, int listId, std::vector<std::string> rows);

  Deps d_;
  Handover products_, contracts_;
  std::thread firstFill_;
};

}  // namespace velquist
