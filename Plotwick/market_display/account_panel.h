// The account panel object behind ObjectAccount (kind 212): its records and
// funds table under one lock and a PwCanvas that shows RenderAccountPanel of
// a copy of them.
#pragma once

#include <QPointer>
#include <atomic>
#include <memory>
#include <mutex>

#include "Plotwick/market_display/account_panel_state.h"
#include "plotwick/object_account.h"

namespace plotwick {

class Binding;
class LibraryContext;
class PwCanvas;

class AccountPanel final : public ObjectAccount {
 public:
  explicit AccountPanel(LibraryContext& context);

  void Destroy() override;
  PlotwickObject* Clone() override;
  void Create(const AccountCreateArgs& args) override;
  bool IsCreated() override;
  void SetBounds(const RectRecord* bounds) override;
  void Repaint() override;
  void SetInvestor(const InvestorRecord* investor) override;
  void SetLoginInfo(const LoginRecord* login) override;
  void SetTradingAccount(const TradingAccountRecord* account) override;
  void BuildFundsTable() override;

  // For tests.
  AccountPanelState StateCopy() const;
  int RenderCount() const;

 private:
  ~AccountPanel();
  AccountPanel(LibraryContext& context, const AccountPanelState& state);

  QImage RenderFrame(QSize size);

  LibraryContext& context_;
  const std::shared_ptr<Binding> binding_;

  mutable std::mutex mu_;
  AccountPanelState state_;  // guarded by mu_

  std::atomic<bool> created_{false};
  QPointer<PwCanvas> canvas_;  // GUI thread
};

}  // namespace plotwick
