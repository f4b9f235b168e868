// The link protocol's checks on received frames and the field tables.
#include "ctp/standin/wire.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "ctp/standin/fields.h"
#include "ctp/standin/link.h"

namespace {

ctp_wire::Header HeaderOf(const std::string& frame) {
  ctp_wire::Header h;
  std::memcpy(&h, frame.data(), sizeof(h));
  return h;
}

TEST(Wire, EveryReceivedTextEndsWithZero) {
  CThostFtdcDepthMarketDataField d;
  std::memset(&d, 'A', sizeof(d));  // no terminator anywhere
  CThostFtdcRspInfoField rsp;
  std::memset(&rsp, 'B', sizeof(rsp));
  std::string frame;
  ctp_wire::AppendFrame(&frame, ctp_wire::kRtnDepth, 3, true, &rsp, &d, sizeof(d));
  ctp_wire::Header h = HeaderOf(frame);
  ctp_wire::Opened o;
  ASSERT_TRUE(ctp_wire::OpenBody(h, frame.data() + sizeof(h), &o));
  ASSERT_NE(o.rsp, nullptr);
  ASSERT_NE(o.record, nullptr);
  // A length of exactly size minus one shows that only the last byte was replaced and the text
  // before it kept.
  EXPECT_EQ(std::strlen(o.rsp->ErrorMsg), sizeof(o.rsp->ErrorMsg) - 1);
  auto* r = static_cast<CThostFtdcDepthMarketDataField*>(o.record);
  // The arrays hold one byte more than the expected length: 81 bytes of 'A' become 80 characters,
  // 9 become 8 and 31 become 30.
  EXPECT_EQ(std::strlen(r->InstrumentID), 80u);
  EXPECT_EQ(std::strlen(r->ExchangeInstID), 80u);
  EXPECT_EQ(std::strlen(r->ExchangeID), 8u);
  EXPECT_EQ(std::strlen(r->TradingDay), 8u);
  EXPECT_EQ(std::strlen(r->ActionDay), 8u);
  EXPECT_EQ(std::strlen(r->UpdateTime), 8u);
  EXPECT_EQ(std::strlen(r->reserve1), 30u);
  // Numbers pass untouched.
  int ms;
  // Builds the integer that four 'A' bytes make, so the comparison fails if termination touched a
  // numeric field.
  std::memset(&ms, 'A', sizeof(ms));
  EXPECT_EQ(r->UpdateMillisec, ms);
}

TEST(Wire, MalformedBodiesAreRefused) {
  CThostFtdcSpecificInstrumentField s{};
  std::string frame;
  ctp_wire::AppendFrame(&frame, ctp_wire::kRspSubscribe, 0, true, nullptr, &s, sizeof(s));
  ctp_wire::Header h = HeaderOf(frame);
  ctp_wire::Opened o;
  const char* body = frame.data() + sizeof(h);
  // The unspoiled frame has to pass first, or the refusals below could have some other cause.
  ASSERT_TRUE(ctp_wire::OpenBody(h, body, &o));
  struct {
    const char* what;
    void (*spoil)(ctp_wire::Header*);
  } cases[] = {
      {"short", [](ctp_wire::Header* x) { x->length -= 1; }},
      {"long", [](ctp_wire::Header* x) { x->length += 1; }},
      {"rsp flag without rsp", [](ctp_wire::Header* x) { x->flags |= ctp_wire::kHasRspInfo; }},
      {"unknown type", [](ctp_wire::Header* x) { x->type = 999; }},
      {"code list as record", [](ctp_wire::Header* x) { x->type = ctp_wire::kReqSubscribe; }},
      {"record flag on heartbeat", [](ctp_wire::Header* x) { x->type = ctp_wire::kHeartbeat; }},
  };
  for (auto& c : cases) {
    // Each case spoils a fresh copy of the header while the body stays the same, so exactly one
    // thing is wrong at a time. The response info flag, for example, raises the wanted size while
    // the length stays at one record.
    ctp_wire::Header bad = h;
    c.spoil(&bad);
    EXPECT_FALSE(ctp_wire::OpenBody(bad, body, &o)) << c.what;
  }
  ctp_wire::Header codes{};
  codes.type = ctp_wire::kReqSubscribe;
  codes.length = 2 * ctp_wire::kCodeSize;
  EXPECT_EQ(ctp_wire::CodeCount(codes), 2u);
  codes.length += 1;
  EXPECT_EQ(ctp_wire::CodeCount(codes), 0u);
  // One code with no zero in its 81 bytes: CodeAt overwrites the last one, which leaves 80
  // characters.
  std::string list(ctp_wire::kCodeSize, 'Z');
  EXPECT_EQ(std::strlen(ctp_wire::CodeAt(list.data(), 0)), ctp_wire::kCodeSize - 1);
}

TEST(Fields, SetFieldParsesWithoutLocaleAndCutsTexts) {
  CThostFtdcInstrumentField r{};
  const ctp_fields::Table& t = ctp_fields::TableOf<CThostFtdcInstrumentField>();
  // The result of Find is dereferenced at once, so the names passed here must exist in the table;
  // the unknown name is tested on Find directly.
  auto set = [&](const char* name, const char* v) { return ctp_fields::SetField(*ctp_fields::Find(t, name), &r, v); };
  EXPECT_TRUE(set("PriceTick", "0.005"));
  EXPECT_EQ(r.PriceTick, 0.005);
  EXPECT_TRUE(set("VolumeMultiple", "+300"));
  EXPECT_EQ(r.VolumeMultiple, 300);
  // Characters left over after the number refuse the whole value, here and for the decimal comma
  // below.
  EXPECT_FALSE(set("VolumeMultiple", "3x"));
  EXPECT_FALSE(set("PriceTick", "1,5"));
  EXPECT_TRUE(set("ProductClass", "2"));
  EXPECT_EQ(r.ProductClass, '2');
  EXPECT_TRUE(set("ExchangeID", "ABCDEFGHIJKL"));
  // The field holds eight characters and a zero, so twelve letters are cut to the first eight and
  // the call still reports success.
  EXPECT_STREQ(r.ExchangeID, "ABCDEFGH");
  EXPECT_TRUE(set("StrikePrice", "1.8e308"));  // beyond DBL_MAX: saturates, as a front's "no value"
  EXPECT_TRUE(std::isinf(r.StrikePrice));
  EXPECT_EQ(ctp_fields::Find(t, "NoSuchField"), nullptr);
  EXPECT_EQ(t.record_size, sizeof(CThostFtdcInstrumentField));
}

// Ports 0 and 65536 lie just outside the accepted range, and the port must be digits to the end.
// Of the host names, localhost is turned into its numeric address while another name is refused.
TEST(Link, FrontAddresses) {
  struct {
    const char* address;
    bool ok;
    const char* host;
    int port;
  } cases[] = {
      {"tcp://127.0.0.1:41213", true, "127.0.0.1", 41213},
      {"tcp://localhost:10", true, "127.0.0.1", 10},
      {"tcp://180.168.146.187:10131", true, "180.168.146.187", 10131},
      {"udp://127.0.0.1:1", false, "", 0},
      {"tcp://127.0.0.1", false, "", 0},
      {"tcp://127.0.0.1:0", false, "", 0},
      {"tcp://127.0.0.1:65536", false, "", 0},
      {"tcp://127.0.0.1:12ab", false, "", 0},
      {"tcp://some.host:1", false, "", 0},
      {"", false, "", 0},
  };
  for (auto& c : cases) {
    std::string host;
    int port = 0;
    EXPECT_EQ(ctp_standin::ParseFrontAddress(c.address, &host, &port), c.ok) << c.address;
    // The outputs are compared only for accepted addresses; nothing is expected of them after a
    // refusal.
    if (c.ok) {
      EXPECT_EQ(host, c.host);
      EXPECT_EQ(port, c.port);
    }
  }
  // The outputs are null too, so the refusal has to come before anything is written through them.
  EXPECT_FALSE(ctp_standin::ParseFrontAddress(nullptr, nullptr, nullptr));
}

}  // namespace
