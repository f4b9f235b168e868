/*
 * Stores the records a host hands over and shows them through a canvas that draws from a copy.
 * Setters write state_ under mu_, release it and then ask for a repaint; the canvas calls back
 * into RenderFrame, which takes its own copy. Records may arrive before Create: they wait in
 * state_ and appear in the first frame.
 */
#include "Plotwick/market_display/account_panel.h"

#include "Plotwick/components/binding.h"
#include "Plotwick/components/kind_constructors.h"
#include "Plotwick/components/library_context.h"
#include "Plotwick/components/pw_canvas.h"
#include "Plotwick/market_display/account_panel_draw.h"
#include "common/qt/window_util.h"

namespace plotwick {

AccountPanel::AccountPanel(LibraryContext& context) : context_(context), binding_(Binding::Make(this)) {}

// Used by Clone: the copy gets the state but no canvas, so it needs its own Create before it shows
// anything.
AccountPanel::AccountPanel(LibraryContext& context, const AccountPanelState& state)
    : context_(context), binding_(Binding::Make(this)), state_(state) {}

AccountPanel::~AccountPanel() = default;

// The binding is released and the canvas handed off for deletion while the members still exist.
// The object is gone on return, so callers must drop their pointer.
void AccountPanel::Destroy() {
  binding_->Release();
  DeleteOnGuiThread(QPointer<QWidget>(canvas_.data()));
  delete this;
}

PlotwickObject* AccountPanel::Clone() { return new AccountPanel(context_, StateCopy()); }

void AccountPanel::Create(const AccountCreateArgs& args) {
  // A second Create is ignored while the canvas lives. QPointer turns null once the canvas is
  // deleted, which makes Create possible again.
  if (canvas_ || !context_.started() || !args.parent) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    // A row height of 0 or less would divide by zero in the layout.
    state_.rowHeight = args.rowHeight && *args.rowHeight > 0 ? *args.rowHeight : kAccountRowHeight;
  }
  PwCanvas* canvas = new PwCanvas(binding_, args.parent);
  canvas_ = canvas;
  canvas->SetBackground(0);
  canvas->SetRenderer([this](QSize size) { return RenderFrame(size); });
  // The canvas can be deleted without Destroy, for example along with its parent; IsCreated must
  // then turn false. The lambda shares ownership of the binding and goes through it to reach the
  // panel.
  QObject::connect(canvas, &QObject::destroyed, [b = binding_, this] { b->Call([&] { created_.store(false); }); });
  created_.store(true);
  canvas->show();
  RaiseWindow(canvas);
  if (args.bounds) {
    const RectRecord r = *args.bounds;
    canvas->setGeometry(r.left, r.top, r.width < 0 ? 0 : r.width, r.height < 0 ? 0 : r.height);
  } else {
    int w = 0, h = 0;
    ostrevin::GetClientSize(args.parent, &w, &h);
    canvas->setGeometry(0, 0, w, h);
  }
  // BuildFundsTable locks mu_ itself and std::mutex is not recursive, so it has to run outside the
  // block above. It precedes RenderNow so that the first frame has a filled table.
  BuildFundsTable();
  canvas->RenderNow();
}

bool AccountPanel::IsCreated() { return created_.load(); }

void AccountPanel::SetBounds(const RectRecord* bounds) {
  if (!bounds || !IsCreated() || !canvas_) return;
  const RectRecord r = *bounds;
  canvas_->setGeometry(r.left, r.top, r.width < 0 ? 0 : r.width, r.height < 0 ? 0 : r.height);
  Repaint();
}

void AccountPanel::Repaint() {
  if (IsCreated() && canvas_) canvas_->RequestRender();
}

void AccountPanel::SetInvestor(const InvestorRecord* investor) {
  if (!investor) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    ApplyInvestor(&state_, *investor);
  }
  Repaint();
}

// No repaint, because the drawing does not read the login record.
void AccountPanel::SetLoginInfo(const LoginRecord* login) {
  if (!login) return;
  std::lock_guard<std::mutex> hold(mu_);
  state_.login = *login;
}

void AccountPanel::SetTradingAccount(const TradingAccountRecord* account) {
  if (!account) return;
  {
    std::lock_guard<std::mutex> hold(mu_);
    state_.account = *account;
  }
  BuildFundsTable();
  Repaint();
}

void AccountPanel::BuildFundsTable() {
  std::lock_guard<std::mutex> hold(mu_);
  // The qualifier selects the free function; the bare name would find this member.
  state_.table = plotwick::BuildFundsTable(state_.account);
}

AccountPanelState AccountPanel::StateCopy() const {
  std::lock_guard<std::mutex> hold(mu_);
  return state_;
}

int AccountPanel::RenderCount() const { return canvas_ ? canvas_->render_count() : 0; }

// Drawing works on a copy, so mu_ is not held while the frame is painted.
QImage AccountPanel::RenderFrame(QSize size) { return RenderAccountPanel(StateCopy(), size); }

PlotwickObject* NewObjectAccount(LibraryContext& context) { return new AccountPanel(context); }

}  // namespace plotwick
