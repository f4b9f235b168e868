// The sharing page with the real engine and component library against the
// simulated front (in this process): the program logs in, subscribes three
// codes and records them; every address the page builds for the 24 request
// types, carrying the page's key, is answered by the engine's HTTP service
// with JSON, and the same address with another key is refused.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <string>

#include "plotwick/tab_group.h"
#include "Velquist/app/main_window.h"
#include "Velquist/testing/end_to_end_test_support.h"

namespace velquist {
namespace {

using testing::WaitFor;

constexpr uint16_t kHttpPort = 9713;

int Connect() {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(kHttpPort);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  timeval tv{15, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
  return fd;
}

// The body of a GET of the address's path, or "" when nothing answered.
std::string Get(const QString& url) {
  const int at = url.indexOf(QStringLiteral(":9713"));
  if (at < 0) return {};
  const std::string path = url.mid(at + 5).toStdString();
  int fd = Connect();
  if (fd < 0) return {};
  const std::string request = "GET " + path + " HTTP/1.0\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  std::string answer;
  char buf[65536];
  for (ssize_t n; (n = ::recv(fd, buf, sizeof buf, 0)) > 0;) answer.append(buf, static_cast<size_t>(n));
  ::close(fd);
  const size_t body = answer.find("\r\n\r\n");
  return body == std::string::npos ? std::string() : answer.substr(body + 4);
}

bool IsJson(const std::string& body) {
  const size_t first = body.find_first_not_of(" \r\n\t");
  return first != std::string::npos && (body[first] == '{' || body[first] == '[');
}

using SharingEndToEnd = testing::EndToEndTest;

TEST_F(SharingEndToEnd, EveryAddressThePageBuildsIsAnsweredWithTheKey) {
  // The service's port is fixed; a run beside another program holding it
  // cannot test it.
  if (int fd = Connect(); fd >= 0) {
    ::close(fd);
    GTEST_SKIP() << "port 9713 is held by another program";
  }
  WriteSettings({
      {"IsAutoToServer", "1"},
      {"IsAutoSubInstrument", "1"},
      {"SubUserMarketCodes", "cu2505,m2505,SR505"},
      {"IsSubMarketToCache", "1"},
      {"IsStartHttpService", "1"},
      {"http_Key", "e2e-Key_01"},
      {"UpKlineDbSeconds", "1"},
  });
  StartProgram();
  SystemPage& p = *w->systemPage;
  g->tab100->SelectItem(5);

  // A quote of a subscribed code answers over HTTP with the page's key.
  p.httpType->setCurrentIndex(p.httpType->findText("ApiMarketCache"));
  p.httpCodes->setText("cu2505");
  const QString quoteUrl = p.httpLink->text();
  EXPECT_EQ(quoteUrl, "Http://127.0.0.1:9713/?Key=e2e-Key_01&type=ApiMarketCache&InstrumentID=cu2505");
  ASSERT_TRUE(WaitFor([&] { return Get(quoteUrl).find("\"cu2505\"") != std::string::npos; }, 60000))
      << Get(quoteUrl);
  // Let a few bars close and reach the files.
  WaitFor([] { return false; }, 3000);

  p.httpCodes->setText("cu2505,m2505");
  p.httpDay->setText("20250102");
  p.httpCount->setText("10");
  p.httpExchanges->setText("SHFE");
  p.httpProducts->setText("cu");
  for (int i = 0; i < p.httpType->count(); ++i) {
    p.httpType->setCurrentIndex(i);
    const QString url = p.httpLink->text();
    SCOPED_TRACE(url.toStdString());
    const std::string body = Get(url);
    EXPECT_TRUE(IsJson(body)) << body.substr(0, 200);
    QString other = url;
    other.replace("Key=e2e-Key_01", "Key=someone-else");
    EXPECT_NE(Get(other).find("key invalid"), std::string::npos);
  }
}

}  // namespace
}  // namespace velquist
