// The daily restart of the real executable, under libfaketime so the
// machine believes it is 20:49:50 China Standard Time: the program restarts
// once at 20:50, in the same process, after the engine's release (which the
// fake engine makes take 8 s) has ended, and not again in the same window.
#include <gtest/gtest.h>
#include <signal.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <ctime>

#include "common/cst_clock.h"
#include "Velquist/testing/call_log.h"

namespace velquist {
namespace {

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VELQUIST_UNDER_TSAN 1
#endif
#endif

QString FakeTimeLibrary() {
  for (const char* p : {"/usr/lib/x86_64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/aarch64-linux-gnu/faketime/libfaketime.so.1",
                        "/usr/lib/faketime/libfaketime.so.1"})
    if (QFileInfo::exists(p)) return p;
  return QString();
}

class RestartProcessTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef VELQUIST_UNDER_TSAN
    GTEST_SKIP() << "QProcess children cannot be started under ThreadSanitizer";
#endif
    if (FakeTimeLibrary().isEmpty()) GTEST_SKIP() << "libfaketime is not installed (Debian package faketime)";
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir().mkpath(Config()));
    QFile ini(Config() + "/Velquist.ini");
    ASSERT_TRUE(ini.open(QIODevice::WriteOnly));
    // HttpServiceTypeID as the first activation writes it (after the last
    // engine call the test waits for).
    ini.write("[VelquistApp]\nIsAutoStartStopNight=1\nIsReStarRun=0\nHttpServiceTypeID=0\n");
  }
  QString Config() const { return dir_.path() + "/config"; }
  QString Log() const { return dir_.path() + "/engine.log"; }
  QStringList Calls() const { return testing::ReadCallLog(Log()); }
  QByteArray Ini() const {
    QFile f(Config() + "/Velquist.ini");
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
  }
  // Waits (generously: builds run beside this) until the log holds n lines
  // equal to line.
  bool WaitForCalls(const QString& line, int n, int ms = 90000) const {
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
      if (Calls().count(line) >= n) return true;
      QThread::msleep(50);
    }
    return false;
  }

  QTemporaryDir dir_;
};

TEST_F(RestartProcessTest, RestartsOnceInTheSameProcessAfterTheEngineIsReleased) {
  // 20:49:50 China Standard Time today, as an offset from the real clock.
  const int64_t now = ostrevin::NowEpochSeconds();
  const ostrevin::CivilTime today = ostrevin::CstFromEpoch(now);
  const int64_t target = ostrevin::UtcSecondsFromCivil(today.year, today.month, today.day, 20, 49, 50) -
                         ostrevin::kCstOffsetSeconds;
  QProcess p;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert("QT_QPA_PLATFORM", "offscreen");
  env.insert("XDG_CONFIG_HOME", dir_.path() + "/xdg");
  env.insert("XDG_DATA_HOME", dir_.path() + "/data");
  env.insert("XDG_RUNTIME_DIR", dir_.path());
  env.insert("FAKE_ENGINE_LOG", Log());
  env.insert("FAKE_ENGINE_DELAYS", "DeleteDataClass=8000");
  env.insert("LD_PRELOAD", FakeTimeLibrary());
  env.insert("FAKETIME", QString("%1%2").arg(target >= now ? "+" : "").arg(target - now));
  env.insert("FAKETIME_DONT_FAKE_MONOTONIC", "1");
  env.insert("TZ", "Europe/London");  // the zone does not matter
  // The sanitizer runtime must not insist on coming first.
  env.insert("ASAN_OPTIONS", env.value("ASAN_OPTIONS") + ":verify_asan_link_order=0");
  p.setProcessEnvironment(env);
  const QStringList args = {"--config-dir", Config(), "--engine-library", VELQUIST_FAKE_ENGINE,
                            "--plotwick-library", VELQUIST_RECORDING_PLOTWICK};
  p.start(VELQUIST_EXECUTABLE, args);
  ASSERT_TRUE(p.waitForStarted(30000));
  const qint64 pid = p.processId();

  // The first start settles (its first activation sends the K-line
  // interval last), then the restart, then the second start.
  ASSERT_TRUE(WaitForCalls("SetKlineFlushSeconds(5)", 1)) << Calls().join('\n').toStdString();
  const QByteArray before = Ini();
  ASSERT_TRUE(WaitForCalls("SetKlineFlushSeconds(5)", 2)) << Calls().join('\n').toStdString();
  EXPECT_EQ(p.state(), QProcess::Running);
  EXPECT_EQ(p.processId(), pid);
  QFile cmdline(QString("/proc/%1/cmdline").arg(pid));
  ASSERT_TRUE(cmdline.open(QIODevice::ReadOnly));
  EXPECT_EQ(cmdline.readAll().split('\0').mid(1, args.size()).join('\n'), args.join('\n').toUtf8());

  const QStringList calls = Calls();
  const int second = static_cast<int>(calls.lastIndexOf("CreateDataClass()"));
  ASSERT_GT(second, 0);
  EXPECT_EQ(calls.indexOf("CreateDataClass()"), 0);
  // The release (8 s) ended before the new image began.
  EXPECT_EQ(calls.mid(0, second).count("DeleteDataClass(object)"), 1);
  EXPECT_EQ(calls[second - 1], "DeleteDataClass(object)");
  EXPECT_EQ(calls.mid(0, second), calls.mid(second, second - 1) + QStringList{"DeleteDataClass(object)"})
      << "the second start makes the same calls";

  // Only the guard changed.
  QByteArray after = Ini();
  EXPECT_TRUE(after.contains("IsReStarRun=1"));
  EXPECT_EQ(QString::fromUtf8(after.replace("IsReStarRun=1", "IsReStarRun=0")).toStdString(),
            QString::fromUtf8(before).toStdString());

  // Still inside 20:50-20:59 with the guard set: no second restart.
  QThread::msleep(3000);
  EXPECT_EQ(Calls().count("CreateDataClass()"), 2);

  // A signal ends it for good.
  ::kill(static_cast<pid_t>(pid), SIGTERM);
  ASSERT_TRUE(p.waitForFinished(60000));
  EXPECT_EQ(p.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(p.exitCode(), 0);
  EXPECT_EQ(Calls().count("CreateDataClass()"), 2);
  EXPECT_EQ(Calls().last(), "DeleteDataClass(object)");
}

}  // namespace
}  // namespace velquist
