// The simulated fronts: one thread per side runs a poll loop over its
// listening socket and links; all front state is guarded by one mutex that
// the loops hold while they work and release while they wait.
#include "ctp/sim_front.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <functional>
#include <map>
#include <mutex>
#include <queue>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "common/codepage.h"
#include "common/text.h"
#include "ctp/simfront/csv.h"
#include "ctp/simfront/depth_walk.h"
#include "ctp/simfront/reference_data.h"
#include "ctp/standin/wire.h"

#ifndef OSTREVIN_CTP_DATA_DIR
#define OSTREVIN_CTP_DATA_DIR "ctp/data"
#endif

namespace ostrevin::simfront {
namespace {

int64_t NowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// At 256 KiB of unsent bytes the unlimited-rate paths stop adding pushes to a link. Answers,
// heartbeats and timed pushes are not held back by it.
constexpr size_t kOutHigh = 256 * 1024;      // generate pushes only below this backlog
constexpr size_t kOutMax = 64u * 1024 * 1024;  // a link that falls this far behind is closed
constexpr size_t kReadChunk = 64 * 1024;

// State of one accepted link. Server owns it through a unique_ptr, so its address stays valid
// while the session list grows; Impl::subscribers keeps raw pointers to it, which Reap must remove
// before the object goes away.
struct Session {
  int fd = -1;
  bool dead = false;
  std::string in;
  std::string out;
  // Bytes of out before this offset are already sent. Moving the offset avoids shifting the buffer
  // after each send; Flush compacts it.
  size_t out_off = 0;
  // market data
  std::vector<size_t> subs;  // walk indexes, in subscription order
  // Holds the same indexes as subs for quick membership tests. Subscribe and Unsubscribe change
  // both together.
  std::unordered_set<size_t> sub_set;
  // Round-robin cursor into subs for the unlimited rate. It only grows and is reduced modulo the
  // current size of subs, so unsubscribing cannot leave it out of range.
  size_t rr = 0;
  // trader
  bool authenticated = false;
  bool logged_in = false;
  size_t pending() const { return out.size() - out_off; }
};

// One listening side. Its session list is changed only by the thread running Loop for it; other
// threads set flags or append output under the mutex and then wake that thread.
struct Server {
  Side side = Side::kMd;
  int listen_fd = -1;
  uint16_t port = 0;
  // eventfd polled next to the sockets, so that a change made by another thread ends the wait at
  // once.
  int wake_fd = -1;
  std::vector<std::unique_ptr<Session>> sessions;
  bool silent = false;
  bool drop = false;
  int64_t next_heartbeat = 0;
  std::thread thread;
};

struct Failure {
  int error_id = 0;
  std::string message;
  int count = 0;
};

struct Due {
  int64_t at;
  size_t walk;
  // Used through std::greater, which turns the priority queue into a min-heap with the earliest
  // time on top. Equal times fall back to the lower walk index, which keeps the push order
  // repeatable.
  bool operator>(const Due& o) const { return at != o.at ? at > o.at : walk > o.walk; }
};

// The text must already be in GBK; nothing is converted here. An id of 0 with no text is the
// success answer.
CThostFtdcRspInfoField RspInfo(int id, const std::string& gbk) {
  CThostFtdcRspInfoField r;
  std::memset(&r, 0, sizeof(r));
  r.ErrorID = id;
  CopyField(r.ErrorMsg, gbk.c_str());
  return r;
}

template <class T>
T Zeroed() {
  T v;
  std::memset(static_cast<void*>(&v), 0, sizeof(v));
  return v;
}

// An empty filter field matches every value; otherwise the match is exact and case-sensitive.
bool Wanted(const char* filter, const char* value) { return filter[0] == '\0' || std::strcmp(filter, value) == 0; }

}  // namespace

// A walk index, handed out by WalkFor, addresses walks, subscribers, scheduled and replay_last
// alike. Walks are never removed, so an index held by a session or by the schedule stays valid.
// Both loop threads and the public methods share this state under mu.
struct SimFront::Impl {
  SimFrontConfig cfg;
  mutable std::mutex mu;
  bool started = false;
  bool stopping = false;
  Server md, td;
  ReferenceData ref;
  PushClock clock;
  std::vector<std::unique_ptr<DepthWalk>> walks;
  std::unordered_map<std::string, size_t> walk_index;
  std::vector<std::vector<Session*>> subscribers;  // per walk
  std::map<RequestKind, Failure> failures;
  DepthFaults faults;
  double push_rate = 2.0;
  // Atomic so that SimFront::pushes can read it without taking mu.
  std::atomic<uint64_t> pushes{0};
  int session_counter = 0;
  std::priority_queue<Due, std::vector<Due>, std::greater<Due>> schedule;
  // Set while the walk has an entry in schedule. It prevents a second entry, which would double
  // the instrument's rate.
  std::vector<char> scheduled;  // per walk
  std::vector<CThostFtdcDepthMarketDataField> replay;
  size_t replay_next = 0;
  int64_t replay_due = 0;
  std::vector<int64_t> replay_last;  // per walk: last replayed row, or -1

  // ---- shared helpers (mu held) ----

  size_t WalkFor(const std::string& code) {
    // A code missing from the reference data still gets a walk, built with the InstrumentInfo
    // defaults, so subscribing to it works. The parallel vectors below must each grow by one here,
    // or later indexes would point at the wrong element.
    auto it = walk_index.find(code);
    if (it != walk_index.end()) return it->second;
    InstrumentInfo info;
    info.code = code;
    auto r = ref.by_code.find(code);
    if (r != ref.by_code.end()) {
      const CThostFtdcInstrumentField& ins = ref.instruments[r->second];
      info.exchange = ins.ExchangeID;
      info.tick = ins.PriceTick;
      info.multiplier = ins.VolumeMultiple;
      info.ref_price = ref.ref_prices[r->second];
    }
    size_t idx = walks.size();
    walks.push_back(std::make_unique<DepthWalk>(info, cfg.seed, clock));
    walk_index.emplace(code, idx);
    subscribers.emplace_back();
    scheduled.push_back(0);
    replay_last.push_back(-1);
    return idx;
  }

  // Zero stands for no pacing. A rate of 2 gives 500 ms and a rate of 3 gives 333. A rate of 2000
  // gives 0.5, which truncates to 0 and would read as no pacing, so it is raised to 1.
  int64_t IntervalMs() const {
    if (push_rate <= 0) return 0;
    int64_t v = static_cast<int64_t>(1000.0 / push_rate);
    return v < 1 ? 1 : v;
  }

  // Renders the walk as it stands without stepping it, so several links can receive the same state
  // and a snapshot does not advance the price. The counter counts frames per link: one step sent
  // to three subscribers adds 3.
  void AppendWalk(Session* s, size_t w) {
    CThostFtdcDepthMarketDataField f;
    walks[w]->Render(faults, &f);
    ctp_wire::AppendFrame(&s->out, ctp_wire::kRtnDepth, 0, true, nullptr, &f, sizeof(f));
    pushes.fetch_add(1, std::memory_order_relaxed);
  }

  void AppendReplayRow(Session* s, size_t row) {
    ctp_wire::AppendFrame(&s->out, ctp_wire::kRtnDepth, 0, true, nullptr, &replay[row], sizeof(replay[row]));
    pushes.fetch_add(1, std::memory_order_relaxed);
  }

  // True (and the failure used up) when the next answer of kind must fail.
  bool TakeFailure(RequestKind kind, CThostFtdcRspInfoField* rsp) {
    // When no failure is queued, rsp is left untouched, so callers fill it with the success answer
    // first.
    auto it = failures.find(kind);
    if (it == failures.end() || it->second.count <= 0) return false;
    *rsp = RspInfo(it->second.error_id, it->second.message);
    if (--it->second.count == 0) failures.erase(it);
    return true;
  }

  // The walk's entry in schedule stays behind. GeneratePushes discards it when it comes due with
  // no subscriber; if someone subscribes again before that, the entry is simply reused.
  void Unsubscribe(Session* s, size_t w) {
    if (!s->sub_set.erase(w)) return;
    s->subs.erase(std::remove(s->subs.begin(), s->subs.end(), w), s->subs.end());
    auto& v = subscribers[w];
    v.erase(std::remove(v.begin(), v.end(), s), v.end());
  }

  void Subscribe(Session* s, size_t w, int64_t now) {
    if (!s->sub_set.insert(w).second) return;
    s->subs.push_back(w);
    subscribers[w].push_back(s);
    int64_t interval = IntervalMs();
    // The first push is spread over the interval so that instruments subscribed together do not
    // all fire at once. With 500 ms, walk 1 starts after 7919 % 500 = 419 ms and walk 2 after
    // 15838 % 500 = 338 ms. A replay has its own clock and needs no entry.
    if (replay.empty() && interval > 0 && !scheduled[w]) {
      scheduled[w] = 1;
      schedule.push({now + static_cast<int64_t>((w * 7919) % static_cast<size_t>(interval)), w});
    }
  }

  // ---- market-data side ----

  void HandleMd(Session* s, const ctp_wire::Header& h, char* body, int64_t now) {
    using namespace ctp_wire;
    switch (h.type) {
      case kReqUserLogin: {
        Opened o;
        if (!OpenBody(h, body, &o) || !o.record) break;
        auto* req = static_cast<CThostFtdcReqUserLoginField*>(o.record);
        CThostFtdcRspInfoField rsp = RspInfo(0, "");
        // No credentials are compared on this side; a login fails only when a failure was queued
        // for it.
        if (TakeFailure(RequestKind::kMdLogin, &rsp)) {
          AppendFrame(&s->out, kRspUserLogin, h.request_id, true, &rsp, nullptr, 0);
          break;
        }
        s->logged_in = true;
        auto ans = LoginAnswer(req->BrokerID, req->UserID);
        AppendFrame(&s->out, kRspUserLogin, h.request_id, true, &rsp, &ans, sizeof(ans));
        break;
      }
      case kReqUserLogout: {
        Opened o;
        if (!OpenBody(h, body, &o) || !o.record) break;
        s->logged_in = false;
        CThostFtdcRspInfoField rsp = RspInfo(0, "");
        AppendFrame(&s->out, kRspUserLogout, h.request_id, true, &rsp, o.record, sizeof(CThostFtdcUserLogoutField));
        break;
      }
      case kReqSubscribe:
      case kReqUnsubscribe: {
        bool sub = h.type == kReqSubscribe;
        size_t n = CodeCount(h);
        std::vector<size_t> added;
        // Each code gets its own answer, and only the final one carries the last flag. A queued
        // failure is also taken per code: with a count of 1 and three codes in the request, the
        // first is refused and the other two go through.
        for (size_t i = 0; i < n; ++i) {
          auto specific = Zeroed<CThostFtdcSpecificInstrumentField>();
          CopyField(specific.InstrumentID, CodeAt(body, i));
          CThostFtdcRspInfoField rsp = RspInfo(0, "");
          bool failed = TakeFailure(sub ? RequestKind::kSubscribe : RequestKind::kUnsubscribe, &rsp);
          // An empty code is answered like the others but creates no walk and no subscription.
          if (!failed && specific.InstrumentID[0] != '\0') {
            size_t w = WalkFor(specific.InstrumentID);
            if (sub) {
              // Tested before Subscribe changes the set, so a code that is already subscribed, or
              // repeated within this request, gets no further snapshot.
              if (!s->sub_set.count(w)) added.push_back(w);
              Subscribe(s, w, now);
            } else {
              Unsubscribe(s, w);
            }
          }
          AppendFrame(&s->out, sub ? kRspSubscribe : kRspUnsubscribe, h.request_id, i + 1 == n, &rsp, &specific,
                      sizeof(specific));
        }
        // Snapshots follow after all the answers of the request. In a replay there is one only if
        // a row of that instrument has already been played.
        if (cfg.snapshot_on_subscribe) {
          for (size_t w : added) {
            if (replay.empty()) AppendWalk(s, w);
            else if (replay_last[w] >= 0) AppendReplayRow(s, static_cast<size_t>(replay_last[w]));
          }
        }
        break;
      }
      default:
        break;
    }
  }

  CThostFtdcRspUserLoginField LoginAnswer(const char* broker, const char* user) {
    auto a = Zeroed<CThostFtdcRspUserLoginField>();
    CopyField(a.TradingDay, cfg.trading_day.c_str());
    CopyField(a.LoginTime, cfg.start_time.c_str());
    CopyField(a.BrokerID, broker);
    CopyField(a.UserID, user);
    CopyField(a.SystemName, "OstrevinSimFront");
    a.FrontID = 1;
    // One counter serves both sides and is not reset by Stop, so two logins to the same front
    // never share a session id.
    a.SessionID = ++session_counter;
    CopyField(a.MaxOrderRef, "1");
    // Every exchange clock reports the start time. The size of SHFETime is used for all of them,
    // so a field added to this list must be an array of the same length.
    for (char* t : {a.SHFETime, a.DCETime, a.CZCETime, a.FFEXTime, a.INETime, a.GFEXTime})
      CopyField(t, sizeof(a.SHFETime), cfg.start_time.c_str());
    CopyField(a.SysVersion, "v6.7.2");
    return a;
  }

  // Pushes due now; returns the poll timeout it needs (ms, -1 none).
  int GeneratePushes(int64_t now) {
    // The schedule is used only for a positive interval without a replay; the two other modes
    // return early.
    int64_t interval = IntervalMs();
    if (!replay.empty()) return ReplayPushes(now, interval);
    if (interval == 0) {
      // As fast as the links take them: top every link up to kOutHigh.
      bool busy = false;
      for (auto& sp : md.sessions) {
        Session* s = sp.get();
        if (s->dead || s->subs.empty()) continue;
        // The walk steps once per frame and per link here, so two links on the same instrument see
        // different steps of it rather than the same sequence.
        while (s->pending() < kOutHigh) {
          size_t w = s->subs[s->rr++ % s->subs.size()];
          walks[w]->Step();
          AppendWalk(s, w);
        }
        busy = true;
      }
      return busy ? 0 : -1;
    }
    while (!schedule.empty() && schedule.top().at <= now) {
      Due d = schedule.top();
      schedule.pop();
      // Clearing the mark lets the next Subscribe schedule this walk again.
      if (subscribers[d.walk].empty()) {
        scheduled[d.walk] = 0;
        continue;
      }
      walks[d.walk]->Step();
      for (Session* s : subscribers[d.walk]) AppendWalk(s, d.walk);
      // Counting from the due time rather than from now keeps the rate from drifting. With 500 ms,
      // an entry due at 1000 and handled at 1010 comes next at 1500. Handled at 2300 it catches up
      // through 1500 and 2000. Handled at 3000, 1500 is more than a second behind, so the next
      // push is at 3500.
      int64_t next = d.at + interval;
      if (next < now - 1000) next = now + interval;  // after a silence: no burst
      schedule.push({next, d.walk});
    }
    if (schedule.empty()) return -1;
    return static_cast<int>(std::max<int64_t>(0, schedule.top().at - now));
  }

  int ReplayPushes(int64_t now, int64_t interval) {
    size_t batch = 0;
    // The cap on rows per call bounds how long mu is held, so the trader side and the public
    // methods get their turn during a long catch-up.
    while (replay_next < replay.size() && batch < 4096) {
      if (interval > 0 && replay_due > now) break;
      if (interval == 0) {
        bool room = false;
        // Without pacing, rows wait until some subscribed link has room. One such link is enough,
        // so a slower one may grow beyond kOutHigh until Flush closes it at kOutMax.
        for (auto& sp : md.sessions) room = room || (!sp->subs.empty() && sp->pending() < kOutHigh);
        if (!room) break;
      }
      size_t row = replay_next++;
      // Resolved before subscribers is indexed, because a code seen for the first time makes that
      // vector grow.
      size_t w = WalkFor(replay[row].InstrumentID);
      // Recorded even when nobody is subscribed, since a timed replay moves on regardless; a later
      // subscriber gets this row as its snapshot.
      replay_last[w] = static_cast<int64_t>(row);
      for (Session* s : subscribers[w]) AppendReplayRow(s, row);
      // Zero means that no row has been played, so the first goes out at once and sets the time
      // base. Rows that fall behind are caught up in batches, not skipped.
      replay_due = (replay_due == 0 ? now : replay_due) + interval;
      ++batch;
    }
    // The replay runs once. After the last row there is nothing left to wait for.
    if (replay_next >= replay.size()) return -1;
    // After a batch the loop returns straight away. With no room it sleeps instead, and POLLOUT
    // wakes it once a link drains.
    if (interval == 0) return batch > 0 ? 0 : -1;
    return static_cast<int>(std::max<int64_t>(0, replay_due - now));
  }

  // ---- trader side ----

  void StatusPush(Session* s, const char* exchange, const char* instrument, char status) {
    auto st = Zeroed<CThostFtdcInstrumentStatusField>();
    CopyField(st.ExchangeID, exchange);
    CopyField(st.InstrumentID, instrument);
    CopyField(st.ExchangeInstID, instrument);
    CopyField(st.SettlementGroupID, "00000001");
    st.InstrumentStatus = status;
    st.TradingSegmentSN = 1;
    CopyField(st.EnterTime, cfg.start_time.c_str());
    st.EnterReason = THOST_FTDC_IER_Automatic;
    ctp_wire::AppendFrame(&s->out, ctp_wire::kRtnInstrumentStatus, 0, true, nullptr, &st, sizeof(st));
  }

  template <class Row, class Pick>
  void AnswerRows(Session* s, uint16_t type, int32_t id, RequestKind kind, const std::vector<Row>& rows, Pick pick) {
    CThostFtdcRspInfoField rsp = RspInfo(0, "");
    // The login test comes before TakeFailure, so a query refused for this reason does not use up
    // a queued failure.
    if (!s->logged_in) {
      rsp = RspInfo(kErrNotLoggedIn, Utf8ToAnsi("CTP:还没有登录"));
      ctp_wire::AppendFrame(&s->out, type, id, true, &rsp, nullptr, 0);
      return;
    }
    if (TakeFailure(kind, &rsp)) {
      ctp_wire::AppendFrame(&s->out, type, id, true, &rsp, nullptr, 0);
      return;
    }
    // Matches are collected first because the last flag can be set only once the final match is
    // known. The pointers refer into rows, which must stay unchanged until the frames are
    // appended.
    std::vector<const Row*> hit;
    for (const Row& r : rows)
      if (pick(r)) hit.push_back(&r);
    // An empty result still sends one frame, with the last flag and no record, so the client
    // learns that the query has ended.
    if (hit.empty()) {
      ctp_wire::AppendFrame(&s->out, type, id, true, nullptr, nullptr, 0);
      return;
    }
    for (size_t i = 0; i < hit.size(); ++i)
      ctp_wire::AppendFrame(&s->out, type, id, i + 1 == hit.size(), nullptr, hit[i], sizeof(Row));
  }

  void HandleTd(Session* s, const ctp_wire::Header& h, char* body) {
    using namespace ctp_wire;
    Opened o;
    // A body that does not open, or one without a record, is dropped without an answer and the
    // link stays up.
    if (!OpenBody(h, body, &o) || !o.record) return;
    switch (h.type) {
      case kReqAuthenticate: {
        auto* req = static_cast<CThostFtdcReqAuthenticateField*>(o.record);
        CThostFtdcRspInfoField rsp = RspInfo(0, "");
        bool ok = !TakeFailure(RequestKind::kAuthenticate, &rsp);
        // App id and auth code must come from the same pair; the main id with the alternate code
        // does not match. The alternate pair counts only when its app id is configured.
        const bool pair = (cfg.app_id == req->AppID && cfg.auth_code == req->AuthCode) ||
                          (!cfg.alt_app_id.empty() && cfg.alt_app_id == req->AppID &&
                           cfg.alt_auth_code == req->AuthCode);
        // Tested only while ok still holds, so the text of a queued failure is not overwritten by
        // the credential error.
        if (ok && (!pair || cfg.broker_id != req->BrokerID || cfg.user_id != req->UserID)) {
          rsp = RspInfo(kErrAuthFailed, Utf8ToAnsi("CTP:客户端认证失败"));
          ok = false;
        }
        // A failed attempt also withdraws an earlier successful authentication on this link.
        s->authenticated = ok;
        auto ans = Zeroed<CThostFtdcRspAuthenticateField>();
        CopyField(ans.BrokerID, req->BrokerID);
        CopyField(ans.UserID, req->UserID);
        CopyField(ans.UserProductInfo, req->UserProductInfo);
        CopyField(ans.AppID, req->AppID);
        ans.AppType = THOST_FTDC_APP_TYPE_Investor;
        AppendFrame(&s->out, kRspAuthenticate, h.request_id, true, &rsp, &ans, sizeof(ans));
        break;
      }
      case kReqUserLogin: {
        auto* req = static_cast<CThostFtdcReqUserLoginField*>(o.record);
        CThostFtdcRspInfoField rsp = RspInfo(0, "");
        bool ok = !TakeFailure(RequestKind::kTdLogin, &rsp);
        // The checks run in a fixed order: queued failure, missing authentication, wrong
        // credentials. The first that applies decides the error, and the answer then carries no
        // record.
        if (ok && cfg.require_authenticate && !s->authenticated) {
          rsp = RspInfo(kErrNotAuthenticated, Utf8ToAnsi("CTP:客户端未认证"));
          ok = false;
        }
        if (ok && (cfg.broker_id != req->BrokerID || cfg.user_id != req->UserID || cfg.password != req->Password)) {
          rsp = RspInfo(kErrInvalidLogin, Utf8ToAnsi("CTP:不合法的登录"));
          ok = false;
        }
        if (!ok) {
          AppendFrame(&s->out, kRspUserLogin, h.request_id, true, &rsp, nullptr, 0);
          break;
        }
        s->logged_in = true;
        auto ans = LoginAnswer(req->BrokerID, req->UserID);
        AppendFrame(&s->out, kRspUserLogin, h.request_id, true, &rsp, &ans, sizeof(ans));
        // Sent after the login answer, one push for each product, with the product id in the
        // instrument field.
        if (cfg.status_on_login)
          for (const auto& p : ref.products) StatusPush(s, p.ExchangeID, p.ProductID, THOST_FTDC_IS_Continous);
        break;
      }
      case kReqUserLogout: {
        CThostFtdcRspInfoField rsp = RspInfo(0, "");
        // A queued logout failure leaves the session logged in, so its queries go on working.
        if (!TakeFailure(RequestKind::kTdLogout, &rsp)) s->logged_in = false;
        AppendFrame(&s->out, kRspUserLogout, h.request_id, true, &rsp, o.record, sizeof(CThostFtdcUserLogoutField));
        break;
      }
      case kReqQryExchange: {
        auto* q = static_cast<CThostFtdcQryExchangeField*>(o.record);
        AnswerRows(s, kRspQryExchange, h.request_id, RequestKind::kQryExchange, ref.exchanges,
                   [q](const CThostFtdcExchangeField& r) { return Wanted(q->ExchangeID, r.ExchangeID); });
        break;
      }
      case kReqQryProduct: {
        auto* q = static_cast<CThostFtdcQryProductField*>(o.record);
        AnswerRows(s, kRspQryProduct, h.request_id, RequestKind::kQryProduct, ref.products,
                   [q](const CThostFtdcProductField& r) {
                     // All the filled-in fields must match. ProductClass is a single character,
                     // and a zero there means no filter.
                     return Wanted(q->ExchangeID, r.ExchangeID) && Wanted(q->ProductID, r.ProductID) &&
                            (q->ProductClass == '\0' || q->ProductClass == r.ProductClass);
                   });
        break;
      }
      case kReqQryInstrument: {
        auto* q = static_cast<CThostFtdcQryInstrumentField*>(o.record);
        AnswerRows(s, kRspQryInstrument, h.request_id, RequestKind::kQryInstrument, ref.instruments,
                   [q](const CThostFtdcInstrumentField& r) {
                     return Wanted(q->ExchangeID, r.ExchangeID) && Wanted(q->InstrumentID, r.InstrumentID) &&
                            Wanted(q->ProductID, r.ProductID) && Wanted(q->ExchangeInstID, r.ExchangeInstID);
                   });
        break;
      }
      case kReqQryDepth: {
        auto* q = static_cast<CThostFtdcQryDepthMarketDataField*>(o.record);
        std::vector<CThostFtdcDepthMarketDataField> rows;
        // Answers come from every existing walk, subscribed or not, including those created for
        // codes outside the reference data. During a replay they still show the walks and not the
        // replayed rows. The exchange filter looks at the walk itself, not at the rendered record
        // that faults may alter.
        for (const auto& w : walks) {
          if (!Wanted(q->InstrumentID, w->code().c_str()) || !Wanted(q->ExchangeID, w->exchange().c_str())) continue;
          rows.emplace_back();
          w->Render(faults, &rows.back());
        }
        AnswerRows(s, kRspQryDepth, h.request_id, RequestKind::kQryDepthMarketData, rows,
                   [](const CThostFtdcDepthMarketDataField&) { return true; });
        break;
      }
      default:
        break;
    }
  }

  // ---- the loop ----

  void CloseSession(Session* s) {
    // Only marks the session and closes its socket. Callers are often iterating over the session
    // list, so removal is left to Reap. Resetting fd makes a second call harmless.
    if (s->fd >= 0) {
      ::shutdown(s->fd, SHUT_RDWR);
      ::close(s->fd);
      s->fd = -1;
    }
    s->dead = true;
  }

  void Reap(Server& sv) {
    for (auto& sp : sv.sessions) {
      if (!sp->dead) continue;
      // A copy, because Unsubscribe erases from the session's own list while this loop runs.
      std::vector<size_t> subs = sp->subs;
      for (size_t w : subs) Unsubscribe(sp.get(), w);
    }
    // Only now may the objects be destroyed, since subscribers no longer points at them.
    sv.sessions.erase(std::remove_if(sv.sessions.begin(), sv.sessions.end(),
                                     [](const std::unique_ptr<Session>& s) { return s->dead; }),
                      sv.sessions.end());
  }

  void Flush(Server& sv, Session* s) {
    // While silent, output stays queued and goes out when silence ends. The limit at the end of
    // this method is not applied in that time either.
    if (sv.silent || s->dead) return;
    while (s->pending() > 0) {
      // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that would
      // end the process. MSG_DONTWAIT matters because mu is held here.
      ssize_t n = ::send(s->fd, s->out.data() + s->out_off, s->pending(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) break;
      if (n <= 0) {
        CloseSession(s);
        return;
      }
      s->out_off += static_cast<size_t>(n);
    }
    if (s->out_off == s->out.size()) {
      s->out.clear();
      s->out_off = 0;
    } else if (s->out_off > (1u << 20)) {
      s->out.erase(0, s->out_off);
      s->out_off = 0;
    }
    if (s->pending() > kOutMax) CloseSession(s);
  }

  void Read(Server& sv, Session* s, int64_t now) {
    for (;;) {
      size_t old = s->in.size();
      // The buffer is enlarged before the receive and must be cut back on each path out, or stale
      // bytes would be parsed as frames.
      s->in.resize(old + kReadChunk);
      ssize_t n = ::recv(s->fd, s->in.data() + old, kReadChunk, MSG_DONTWAIT);
      if (n < 0 && errno == EINTR) {
        s->in.resize(old);
        continue;
      }
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
        s->in.resize(old);
        break;
      }
      if (n <= 0) {
        s->in.resize(old);
        CloseSession(s);
        return;
      }
      s->in.resize(old + static_cast<size_t>(n));
      // A short read means the socket is most likely drained. Should more arrive, poll reports it
      // again.
      if (static_cast<size_t>(n) < kReadChunk) break;
    }
    size_t off = 0;
    while (s->in.size() - off >= sizeof(ctp_wire::Header)) {
      ctp_wire::Header h;
      // Copied out because a frame can start at an offset that is not aligned for Header.
      std::memcpy(&h, s->in.data() + off, sizeof(h));
      // Checked before waiting for the body, so a huge length cannot make the buffer grow. Once
      // the framing is lost there is no way to find the next header, so the link is closed.
      if (h.length > ctp_wire::kMaxBody || !ctp_wire::IsKnownType(h.type)) {
        CloseSession(s);
        return;
      }
      // An incomplete frame stays in the buffer until a later read brings the rest.
      if (s->in.size() - off < sizeof(h) + h.length) break;
      // The body points into the input buffer, so handlers must not change that buffer. Consumed
      // frames are erased together after the loop.
      char* body = s->in.data() + off + sizeof(h);
      off += sizeof(h) + h.length;
      if (h.type == ctp_wire::kHeartbeat) continue;
      if (sv.side == Side::kMd) HandleMd(s, h, body, now);
      else HandleTd(s, h, body);
    }
    s->in.erase(0, off);
  }

  void Accept(Server& sv) {
    for (;;) {
      // The listening socket is non-blocking, so the loop takes every waiting connection and ends
      // when there is none.
      int fd = ::accept4(sv.listen_fd, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (fd < 0) return;
      int one = 1;
      ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof(one));
      auto s = std::make_unique<Session>();
      s->fd = fd;
      sv.sessions.push_back(std::move(s));
    }
  }

  void Loop(Server& sv) {
    std::vector<pollfd> pfds;
    // mu is held for the whole pass and released only around poll.
    std::unique_lock<std::mutex> l(mu);
    while (!stopping) {
      int64_t now = NowMs();
      // Links are closed here, on the owning thread, and not in DropLinks, so no descriptor is
      // closed while this thread is polling it.
      if (sv.drop) {
        for (auto& s : sv.sessions) CloseSession(s.get());
        sv.drop = false;
      }
      Reap(sv);
      int timeout = 1000;
      // In silence there are no heartbeats, pushes or sends, yet requests are still read and their
      // answers queued.
      if (!sv.silent) {
        // next_heartbeat starts at 0, so the first pass is already due. One timer serves all links
        // of the side.
        if (now >= sv.next_heartbeat) {
          for (auto& s : sv.sessions) ctp_wire::AppendFrame(&s->out, ctp_wire::kHeartbeat, 0, true, nullptr, nullptr, 0);
          sv.next_heartbeat = now + std::max(1, cfg.heartbeat_ms);
        }
        timeout = static_cast<int>(std::min<int64_t>(timeout, sv.next_heartbeat - now));
        if (sv.side == Side::kMd) {
          int t = GeneratePushes(now);
          if (t >= 0) timeout = std::min(timeout, t);
        }
        for (auto& s : sv.sessions) Flush(sv, s.get());
      }
      pfds.clear();
      pfds.push_back({sv.listen_fd, POLLIN, 0});
      pfds.push_back({sv.wake_fd, POLLIN, 0});
      for (auto& s : sv.sessions) {
        short ev = POLLIN;
        if (!sv.silent && s->pending() > 0) ev |= POLLOUT;
        // poll ignores a negative descriptor. A session closed by the Flush above keeps its slot
        // this way, so slot i + 2 still belongs to session i.
        pfds.push_back({s->dead ? -1 : s->fd, ev, 0});
      }
      // Other threads may queue output or set flags during the wait, but only this thread adds or
      // removes sessions, so the slots still match afterwards.
      l.unlock();
      ::poll(pfds.data(), pfds.size(), std::max(0, timeout));
      l.lock();
      if (stopping) break;
      if (pfds[1].revents & POLLIN) {
        // One read resets the eventfd counter, so several wake-ups collapse into one pass.
        uint64_t v;
        ssize_t r = ::read(sv.wake_fd, &v, sizeof(v));
        (void)r;
      }
      now = NowMs();
      size_t n = std::min(sv.sessions.size(), pfds.size() - 2);
      for (size_t i = 0; i < n; ++i) {
        Session* s = sv.sessions[i].get();
        short re = pfds[i + 2].revents;
        if (s->dead || re == 0) continue;
        // Hang-ups and errors also go to Read, where recv reports the condition and the session is
        // closed. That is why the dead flag is tested again before flushing.
        if (re & (POLLIN | POLLHUP | POLLERR)) Read(sv, s, now);
        if (!s->dead && (re & POLLOUT)) Flush(sv, s);
      }
      // Accepting comes last, so new sessions are not matched against the poll results of this
      // pass.
      if (pfds[0].revents & POLLIN) Accept(sv);
    }
    for (auto& s : sv.sessions) CloseSession(s.get());
    Reap(sv);
  }

  void Wake(Server& sv) {
    uint64_t one = 1;
    // A side that is not enabled has no eventfd, and waking it does nothing.
    if (sv.wake_fd >= 0) {
      ssize_t r = ::write(sv.wake_fd, &one, sizeof(one));
      (void)r;
    }
  }

  bool Listen(Server& sv, uint16_t port, std::string* error) {
    // On failure the descriptors opened so far are left to the caller, which must run CloseServer.
    sv.listen_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sv.wake_fd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (sv.listen_fd < 0 || sv.wake_fd < 0) {
      if (error) *error = std::string("socket: ") + std::strerror(errno);
      return false;
    }
    // Lets a restarted front bind its port again while old connections are still in TIME_WAIT.
    int one = 1;
    ::setsockopt(sv.listen_fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only, whatever the configuration
    if (::bind(sv.listen_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || ::listen(sv.listen_fd, 64) != 0) {
      if (error) *error = "bind 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(errno);
      return false;
    }
    // For port 0 the kernel picks a port; reading the address back tells which one.
    socklen_t len = sizeof(sa);
    ::getsockname(sv.listen_fd, reinterpret_cast<sockaddr*>(&sa), &len);
    sv.port = ntohs(sa.sin_port);
    return true;
  }

  void CloseServer(Server& sv) {
    if (sv.listen_fd >= 0) ::close(sv.listen_fd);
    if (sv.wake_fd >= 0) ::close(sv.wake_fd);
    sv.listen_fd = sv.wake_fd = -1;
  }

  Server* ServersOf(Side side, Server** second) {
    *second = side == Side::kBoth ? &td : nullptr;
    return side == Side::kTd ? &td : &md;
  }
};

SimFront::SimFront(SimFrontConfig config) : impl_(std::make_unique<Impl>()) {
  impl_->cfg = std::move(config);
  impl_->md.side = Side::kMd;
  impl_->td.side = Side::kTd;
  // Faults and rate are copied out of the configuration because the setters change them while the
  // front runs.
  impl_->faults = impl_->cfg.faults;
  impl_->push_rate = impl_->cfg.push_rate;
}

SimFront::~SimFront() { Stop(); }

bool SimFront::Start(std::string* error) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  if (m.started) return true;
  const SimFrontConfig& c = m.cfg;
  // An empty result from adding zero days is taken to mean that the day does not exist.
  if (!IsEightDigits(c.trading_day.c_str()) || AddDays(c.trading_day, 0).empty()) {
    if (error) *error = "trading day must be YYYYMMDD";
    return false;
  }
  std::string action = c.action_day.empty() ? c.trading_day : c.action_day;
  int64_t start = ParseTimeOfDay(c.start_time);
  if (AddDays(action, 0).empty() || start < 0) {
    if (error) *error = "action day must be YYYYMMDD and start time HH:MM:SS";
    return false;
  }
  m.clock.trading_day = c.trading_day;
  m.clock.action_day = action;
  m.clock.start_ms = start;
  // The walks need a time step even when pushes are unpaced, hence the 500 ms. It is fixed here,
  // before the first WalkFor hands the clock to a walk; SetPushRate does not change it.
  m.clock.interval_ms = m.IntervalMs() > 0 ? m.IntervalMs() : 500;
  std::string folder = c.reference_dir.empty() ? std::string(OSTREVIN_CTP_DATA_DIR) : c.reference_dir;
  if (!LoadReferenceData(folder, &m.ref, error)) return false;
  if (!c.replay_csv.empty()) {
    CsvTable t;
    if (!ReadCsv(c.replay_csv, &t, error) || !CsvToRecords(t, {}, &m.replay, error)) return false;
  }
  // Creating the walks in file order ties the indexes, and with them the stagger and the order of
  // depth answers, to the file and not to who subscribes first.
  for (const auto& ins : m.ref.instruments) m.WalkFor(ins.InstrumentID);
  // If either side cannot listen, both are closed, so a failed start leaves no port occupied.
  if ((c.enable_md && !m.Listen(m.md, c.md_port, error)) || (c.enable_td && !m.Listen(m.td, c.td_port, error))) {
    m.CloseServer(m.md);
    m.CloseServer(m.td);
    return false;
  }
  // With a rate of 2 and three distinct instruments the file plays at 6 rows a second, which
  // IntervalMs turns into 166 ms a row.
  if (!m.replay.empty()) {
    std::unordered_set<std::string> distinct;
    for (const auto& r : m.replay) distinct.insert(r.InstrumentID);
    // The configured rate is per instrument; rows come in file order.
    if (m.push_rate > 0) m.push_rate *= static_cast<double>(distinct.size());
  }
  m.stopping = false;
  m.started = true;
  // The new threads block on mu until Start returns, so they see the finished state.
  if (c.enable_md) m.md.thread = std::thread([&m] { m.Loop(m.md); });
  if (c.enable_td) m.td.thread = std::thread([&m] { m.Loop(m.td); });
  return true;
}

void SimFront::Stop() {
  Impl& m = *impl_;
  {
    // The lock must be released before the joins below, because each loop needs mu to notice
    // stopping. A call on a front that is not running returns at once.
    std::lock_guard<std::mutex> l(m.mu);
    if (!m.started) return;
    m.stopping = true;
  }
  m.Wake(m.md);
  m.Wake(m.td);
  if (m.md.thread.joinable()) m.md.thread.join();
  if (m.td.thread.joinable()) m.td.thread.join();
  std::lock_guard<std::mutex> l(m.mu);
  // The descriptors are closed only after the joins, since the loops poll them until they end.
  m.CloseServer(m.md);
  m.CloseServer(m.td);
  m.started = false;
}

uint16_t SimFront::md_port() const {
  std::lock_guard<std::mutex> l(impl_->mu);
  return impl_->md.port;
}
uint16_t SimFront::td_port() const {
  std::lock_guard<std::mutex> l(impl_->mu);
  return impl_->td.port;
}
std::string SimFront::md_address() const { return "tcp://127.0.0.1:" + std::to_string(md_port()); }
std::string SimFront::td_address() const { return "tcp://127.0.0.1:" + std::to_string(td_port()); }

void SimFront::DropLinks(Side side) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  Server* second;
  Server* first = m.ServersOf(side, &second);
  for (Server* sv : {first, second}) {
    if (!sv) continue;
    // Only a request: the links may still be up when this returns. The listening socket stays
    // open, so clients can reconnect at once.
    sv->drop = true;
    m.Wake(*sv);
  }
}

void SimFront::SetSilent(Side side, bool on) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  Server* second;
  Server* first = m.ServersOf(side, &second);
  for (Server* sv : {first, second}) {
    if (!sv) continue;
    // Connections stay open in silence. The wake-up makes the end of silence take effect
    // immediately, sending what has piled up.
    sv->silent = on;
    m.Wake(*sv);
  }
}

void SimFront::FailNext(RequestKind kind, int error_id, const std::string& gbk_message, int count) {
  std::lock_guard<std::mutex> l(impl_->mu);
  if (count <= 0) {
    impl_->failures.erase(kind);
    return;
  }
  // Replaces whatever was queued for this kind; counts are not added up.
  impl_->failures[kind] = Failure{error_id, gbk_message, count};
}

void SimFront::SendRspError(Side side, int error_id, const std::string& gbk_message, int request_id) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  CThostFtdcRspInfoField rsp = RspInfo(error_id, gbk_message);
  Server* second;
  Server* first = m.ServersOf(side, &second);
  for (Server* sv : {first, second}) {
    if (!sv) continue;
    // Goes to every link of the side, logged in or not.
    for (auto& s : sv->sessions)
      ctp_wire::AppendFrame(&s->out, ctp_wire::kRspError, request_id, true, &rsp, nullptr, 0);
    m.Wake(*sv);
  }
}

void SimFront::SetFaults(const DepthFaults& faults) {
  std::lock_guard<std::mutex> l(impl_->mu);
  impl_->faults = faults;
}

void SimFront::SetPushRate(double rate) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  // A negative rate is treated as 0, which means unpaced.
  m.push_rate = rate < 0 ? 0 : rate;
  // Reschedule every subscribed instrument under the new interval.
  m.schedule = {};
  // Cleared together with the schedule, because a mark without an entry would keep that instrument
  // from being scheduled again. Unpaced or replay mode then leaves the schedule empty.
  std::fill(m.scheduled.begin(), m.scheduled.end(), 0);
  int64_t now = NowMs();
  int64_t interval = m.IntervalMs();
  if (interval > 0 && m.replay.empty())
    for (size_t w = 0; w < m.subscribers.size(); ++w)
      if (!m.subscribers[w].empty()) {
        m.scheduled[w] = 1;
        // Uses the same stagger as Subscribe, computed for the new interval.
        m.schedule.push({now + static_cast<int64_t>((w * 7919) % static_cast<size_t>(interval)), w});
      }
  m.Wake(m.md);
}

void SimFront::PushInstrumentStatus(const std::string& exchange, const std::string& instrument, char status) {
  Impl& m = *impl_;
  std::lock_guard<std::mutex> l(m.mu);
  for (auto& s : m.td.sessions)
    if (s->logged_in && !s->dead) m.StatusPush(s.get(), exchange.c_str(), instrument.c_str(), status);
  m.Wake(m.td);
}

uint64_t SimFront::pushes() const { return impl_->pushes.load(std::memory_order_relaxed); }

int SimFront::md_links() const {
  std::lock_guard<std::mutex> l(impl_->mu);
  int n = 0;
  // A closed session stays in the list until the next Reap, so it is left out of the count.
  for (auto& s : impl_->md.sessions) n += !s->dead;
  return n;
}

int SimFront::td_links() const {
  std::lock_guard<std::mutex> l(impl_->mu);
  int n = 0;
  for (auto& s : impl_->td.sessions) n += !s->dead;
  return n;
}

int SimFront::subscribed_count() const {
  std::lock_guard<std::mutex> l(impl_->mu);
  int n = 0;
  // Counts instruments and not subscriptions: two links on the same instrument count as 1.
  for (auto& v : impl_->subscribers) n += !v.empty();
  return n;
}

}  // namespace ostrevin::simfront
