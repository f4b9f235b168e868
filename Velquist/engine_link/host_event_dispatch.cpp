#include "Velquist/engine_link/host_event_dispatch.h"

#include <QByteArray>

#include <cstring>

#include "ostrevin/host_callback.h"
#include "plotwick/object_status.h"
#include "Velquist/app/app_state.h"
#include "Velquist/app/feedback_sink.h"
#include "Velquist/engine_link/quote_rows.h"

namespace velquist {

namespace {

const char* Text(intptr_t p) { return reinterpret_cast<const char*>(p); }

QByteArray Copy(const char* text) {
  return text ? QByteArray(text, static_cast<qsizetype>(std::strlen(text))) : QByteArray();
}

}  // namespace

HostEventDispatcher::HostEventDispatcher(AppState& state, FeedbackSink& sink, QuoteRows& rows,
                                         Hooks hooks)
    : state_(state), sink_(sink), rows_(rows), hooks_(std::move(hooks)) {}

void HostEventDispatcher::SetStatusBar(ObjectStatus* status) {
  std::string pending;
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status_ = status;
    if (status) pending.swap(pendingText_);
  }
  if (status && !pending.empty()) status->SetMessage(pending.c_str(), 0);
}

void HostEventDispatcher::ShowStatusText(const char* gbk) {
  const char* text = gbk ? gbk : "";
  ObjectStatus* status;
  {
    std::lock_guard<std::mutex> lock(statusMutex_);
    status = status_;
    // Lines before the bar exists (Init's, say) are not lost: the last one
    // shows when the bar comes.
    if (!status) {
      pendingText_ = text;
      return;
    }
  }
  // The bar copies the text at once and serialises its callers itself.
  status->SetMessage(text, 0);
}

void HostEventDispatcher::Dispatch(int code, intptr_t a, intptr_t b) {
  switch (code) {
    case EventLogText:
      ShowStatusText(Text(b));
      if (hooks_.logLine) hooks_.logLine(Text(b));
      break;
    case EventTdError:
      ShowStatusText(Text(b));
      break;
    case EventMdLogin: {
      const bool in = a == 1;
      state_.MarketLoggedIn.store(in);
      sink_.Post(EventMdLogin, in ? 1 : 0);
      // Subscribing takes seconds (pauses between the lists, the engine's
      // pacing); it runs on the worker, never on the event thread.
      if (in && state_.AutoSubscribeOn.load() && hooks_.autoSubscribe) hooks_.autoSubscribe();
      break;
    }
    case EventMdSubscribed:
    case EventMdUnsubscribed:
      if (a) sink_.Post(EventMdSubscribed, 0, Copy(Text(a)));
      break;
    case EventQuote:
    case EventTdQuote:
      rows_.OnQuote(Text(a), reinterpret_cast<const QuoteSnapshot*>(b));
      break;
    case EventTdFrontConnected:
      state_.TradeFrontReady.store(a == 1);
      if (a == 1 && hooks_.loginTrade) hooks_.loginTrade();
      break;
    case EventTdLogin:
      state_.TradeLoggedIn.store(a == 1);
      if (a == 1) sink_.Post(EventTdLogin, 1);
      break;
    case EventTdDisconnected:
    case EventTdLogout:
      state_.TradeLoggedIn.store(a != 1);
      break;
    default:
      break;
  }
}

}  // namespace velquist
