// ObjectAccount (kind 212): a panel with the funds of one futures trading
// account. A host makes it with NewCreate_Object(&variable,
// kKindObjectAccount), places it with Create and hands it the records of a
// CTP trader front (plotwick/account_records.h, copied field by field from
// CTP's own structs). It shows the investor's name and ids, the dynamic
// equity and risk degree, and up to seven rows of a 7 x 4 funds table.
//
// Threads: every operation on the GUI thread.
#pragma once

#include <cstdint>
#include <optional>

#include "plotwick/account_records.h"
#include "plotwick/plotwick.h"

class QWidget;

// Arguments of ObjectAccount::Create, in the order of the panel's operation.
struct AccountCreateArgs {
  QWidget* parent = nullptr;
  int32_t unused = 0;
  std::optional<int32_t> rowHeight;  // pixels per table row; none, 0 or less: 20
  std::optional<RectRecord> bounds;  // none: the parent's whole client area
};

class ObjectAccount : public PlotwickObject {
 public:
  // Slot 2. Makes the panel's canvas in args.parent and draws it. Nothing
  // before Create_Plotwick, without a parent, or when already created.
  virtual void Create(const AccountCreateArgs& args) = 0;
  // Slot 3. True while the canvas exists.
  virtual bool IsCreated() = 0;
  // Slot 4. Moves and sizes the canvas (the layout follows the new size) and
  // redraws. Nothing before Create or with a null record.
  virtual void SetBounds(const RectRecord* bounds) = 0;
  // Slot 5. Redraws.
  virtual void Repaint() = 0;
  // Slot 6. Copies the record (null: ignored); redraws.
  virtual void SetInvestor(const InvestorRecord* investor) = 0;
  // Slot 7. Copies the record (null: ignored); nothing is shown of it.
  virtual void SetLoginInfo(const LoginRecord* login) = 0;
  // Slot 8. Copies the record (null: ignored), rebuilds the funds table and
  // redraws.
  virtual void SetTradingAccount(const TradingAccountRecord* account) = 0;
  // Slot 9. Fills the funds table from the trading-account record.
  virtual void BuildFundsTable() = 0;

 protected:
  ~ObjectAccount() = default;
};
