// Velquist started as a process, the way a user (or a second user session)
// starts it: temporary XDG folders, the fake engine logging to a file.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include "Velquist/testing/call_log.h"

namespace velquist {
namespace {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQUIST_UNDER_TSAN 1
#endif
#endif

class ProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef VELQUIST_UNDER_TSAN
    // ThreadSanitizer's runtime fails its own check in the child QProcess
    // clones; the program itself is run under it from the shell instead.
    GTEST_SKIP() << "QProcess children cannot be started under ThreadSanitizer";
#endif
    ASSERT_TRUE(dir_.isValid());
  }

  std::unique_ptr<QProcess> Launch(const QString& engine, QStringList extra = {}) {
    auto p = std::make_unique<QProcess>();
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
    env.insert("XDG_DATA_HOME", dir_.path() + "/data");
    env.insert("XDG_RUNTIME_DIR", dir_.path());
    env.insert("FAKE_ENGINE_LOG", Log());
    p->setProcessEnvironment(env);
    // The recording component library: these tests are about the start and
    // the end, not about what the window draws.
    p->start(VELQUIST_EXECUTABLE, QStringList{"--engine-library", engine, "--plotwick-library",
                                              VELQUIST_RECORDING_PLOTWICK} + extra);
    EXPECT_TRUE(p->waitForStarted(30000));
    return p;
  }
  QString Log() const { return dir_.path() + "/engine.log"; }
  QStringList Calls() const { return testing::ReadCallLog(Log()); }
  // Waits (generously: builds run beside this) until the log shows line.
  bool WaitForCall(const QString& line) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
      if (Calls().contains(line)) return true;
      QThread::msleep(20);
    }
    return false;
  }
  // Waits until the settings file holds text.
  static bool WaitForIni(QFile& ini, const QByteArray& text) {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 60000) {
      if (ini.open(QIODevice::ReadOnly)) {
        const bool found = ini.readAll().contains(text);
        ini.close();
        if (found) return true;
      }
      QThread::msleep(20);
    }
    return false;
  }
  // SIGTERM, then the exit code.
  static int Terminate(QProcess& p) {
    ::kill(static_cast<pid_t>(p.processId()), SIGTERM);
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
    return p.exitCode();
  }

  QTemporaryDir dir_;
};

TEST_F(ProgramTest, ASecondStartLoadsNothingAndEndsWithZero) {
  auto first = Launch(VELQUIST_FAKE_ENGINE);
  // The window's first activation sends the K-line interval and then builds
  // the HTTP test link, which writes the request type last; after that the
  // settings file is settled.
  ASSERT_TRUE(WaitForCall("SetKlineFlushSeconds(5)"));
  QStringList before = Calls();
  QFile ini(dir_.path() + "/config/Velquist/Velquist.ini");
  ASSERT_TRUE(WaitForIni(ini, "HttpServiceTypeID="));
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  const QByteArray iniBefore = ini.readAll();
  ini.close();
  ASSERT_TRUE(iniBefore.contains("http_Key"));

  auto second = Launch(VELQUIST_FAKE_ENGINE);
  ASSERT_TRUE(second->waitForFinished(60000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_TRUE(QString::fromUtf8(second->readAllStandardError()).contains("运行提示：Velquist正在运行！"));
  EXPECT_EQ(Calls(), before);
  ASSERT_TRUE(ini.open(QIODevice::ReadOnly));
  EXPECT_EQ(ini.readAll(), iniBefore);

  EXPECT_EQ(Terminate(*first), 0);
  const QString data = dir_.path() + "/data/Velquist";
  const QStringList calls = Calls();
  EXPECT_EQ(calls.mid(0, 3), (QStringList{"CreateDataClass()",
                                          "Init(" + data + "/ApiConData/," + data + "/Ostrevin/,set)",
                                          "SetFileLog(1)"}));
  EXPECT_EQ(calls.mid(before.size()), QStringList{"DeleteDataClass(object)"});
  QFile::Permissions dirMode = QFileInfo(dir_.path() + "/config/Velquist").permissions();
  EXPECT_FALSE(dirMode & (QFile::ReadGroup | QFile::ReadOther));
}

TEST_F(ProgramTest, WithoutAnEngineTheWindowStillOpensAndSignalsEndIt) {
  struct Case {
    const char* engine;
    int signal;
  };
  const Case cases[] = {
      {"/nonexistent/libOstrevin.so", SIGINT},
      {VELQUIST_FAKE_ENGINE_NO_FACTORY, SIGHUP},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.engine);
    auto p = Launch(c.engine, {"--config-dir", dir_.path() + "/other"});
    // The bridge reports the missing engine while the globals are built.
    QElapsedTimer t;
    t.start();
    QString err;
    while (t.elapsed() < 60000 && !err.contains("not bound")) {
      p->waitForReadyRead(100);
      err += QString::fromUtf8(p->readAllStandardError());
    }
    EXPECT_TRUE(err.contains("not bound")) << err.toStdString();
    EXPECT_EQ(p->state(), QProcess::Running);
    ::kill(static_cast<pid_t>(p->processId()), c.signal);
    ASSERT_TRUE(p->waitForFinished(60000));
    EXPECT_EQ(p->exitCode(), 0);
  }
}

// As a new user starts it: no options, no configuration, the real engine
// beside the program.
TEST_F(ProgramTest, ANewUserStartsTheRealEngineUnderTheDataHome) {
  auto p = std::make_unique<QProcess>();
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir_.path() + "/config");
  env.insert("XDG_DATA_HOME", dir_.path() + "/data");
  env.insert("XDG_RUNTIME_DIR", dir_.path());
  p->setProcessEnvironment(env);
  p->start(VELQUIST_EXECUTABLE, QStringList{});
  ASSERT_TRUE(p->waitForStarted(30000));
  const QString home = dir_.path() + "/data/Velquist";
  QElapsedTimer t;
  t.start();
  auto logs = [&] { return QDir(home + "/OstrevinLog").entryList(QStringList{"qvlog_*.log"}); };
  while (t.elapsed() < 60000 && logs().isEmpty()) QThread::msleep(20);
  EXPECT_EQ(logs().size(), 1);
  EXPECT_TRUE(QFileInfo(home + "/ApiConData").isDir());
  EXPECT_TRUE(QFileInfo(home + "/Ostrevin").isDir());

  auto second = std::make_unique<QProcess>();
  second->setProcessEnvironment(env);
  second->start(VELQUIST_EXECUTABLE, QStringList{});
  ASSERT_TRUE(second->waitForFinished(60000));
  EXPECT_EQ(second->exitCode(), 0);
  EXPECT_EQ(Terminate(*p), 0);
}

TEST_F(ProgramTest, ALockThatCannotBeTakenEndsWithOne) {
  ASSERT_TRUE(QDir(dir_.path()).mkpath("Velquist.lock"));  // a folder where the lock file would be
  auto p = Launch(VELQUIST_FAKE_ENGINE);
  ASSERT_TRUE(p->waitForFinished(60000));
  EXPECT_EQ(p->exitCode(), 1);
  EXPECT_TRUE(Calls().isEmpty());
}

TEST_F(ProgramTest, AnUnknownOptionIsRefused) {
  auto p = Launch(VELQUIST_FAKE_ENGINE, {"--bogus"});
  ASSERT_TRUE(p->waitForFinished(60000));
  EXPECT_EQ(p->exitCode(), 2);
  EXPECT_TRUE(Calls().isEmpty());
}

}  // namespace
}  // namespace velquist
