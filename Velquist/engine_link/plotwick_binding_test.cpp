/*
 * Follows component variables through three situations: no library, a recording library that logs
 * its calls, and program exit. In each, a PlotwickLoader is handed to the variables' Create, after
 * which calls through operator-> land on a do-nothing proxy or on a library object. The second and
 * third tests judge the result from the log, where the order of lines matters as much as their
 * text. The exit test has the fake engine and the library write to one file, so the order between
 * the two shows as well.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>

#include "Velquist/app/feedback_sink.h"
#include "Velquist/app/gbk_text.h"
#include "Velquist/app/globals.h"
#include "Velquist/engine_link/plotwick_loader.h"
#include "Velquist/engine_link/plotwick_variable.h"
#include "Velquist/testing/fake_engine.h"
#include "Velquist/testing/recording_plotwick.h"
#include "Velquist/testing/scripted_prompts.h"

namespace velquist {
namespace {

using testing::RecordingPlotwickControl;

// The log is GBK bytes with one call per line; skipping empty parts keeps a trailing newline from
// adding a blank entry.
QStringList Lines(const char* log) { return FromGbk(log).split('\n', Qt::SkipEmptyParts); }

TEST(PlotwickBindingTest, WithoutTheLibraryEveryVariableStaysHarmless) {
  FeedbackSink sink;
  ::testing::internal::CaptureStderr();
  // The constructor itself reports the failed load, so the capture of stderr has to be running
  // before this line.
  PlotwickLoader loader("/nonexistent/libPlotwick.so", sink);
  EXPECT_NE(::testing::internal::GetCapturedStderr().find("libPlotwick.so"), std::string::npos);
  EXPECT_FALSE(loader.IsLoaded());
  // With no entry point bound this returns before the folder is encoded or the thread id set,
  // which is why ThreadId() is still 0 below.
  EXPECT_FALSE(loader.Create_Plotwick(0, "/cfg"));
  EXPECT_EQ(loader.ThreadId(), 0);
  loader.Stop_Plotwick();

  ObjectListVariable list(kKindObjectList);
  ObjectStatusVariable status(kKindObjectStatus);
  TabGroupVariable tabs(kKindTabGroup);
  EXPECT_EQ(list.Create(loader), 0);
  EXPECT_EQ(status.Create(loader), 0);
  EXPECT_EQ(tabs.Create(loader), 0);
  EXPECT_FALSE(list.HoldsLibraryObject());

  ListCreateArgs la;
  la.id = 103;
  // The arrow reaches the component's own Create; list.Create(loader) above is the variable's.
  list->Create(la);
  EXPECT_FALSE(list->IsCreated());
  list->UpsertRow("a|b@_a2601");
  EXPECT_EQ(list->GetRowCount(), 0);
  EXPECT_EQ(list->GetSelectedText(), "");
  EXPECT_EQ(list->GetVisibleKeys(), "");
  std::vector<std::string> rows{"x"};
  EXPECT_EQ(list->CopyRows(&rows), 0);
  StatusCreateArgs sa;
  EXPECT_EQ(status->Create(sa), nullptr);
  status->SetMessage("QVAPI消息", 0);
  EXPECT_FALSE(status->IsCreated());
  // The status proxy returns the address of a null pointer, not a null address, so dereferencing
  // it is valid.
  EXPECT_EQ(*status->GetHandleAddress(), nullptr);
  TabGroupCreateArgs ta;
  ta.callback = [](int, int) { ADD_FAILURE() << "a proxy never calls back"; };
  tabs->Create(ta);
  tabs->SelectItem(1);
  EXPECT_EQ(tabs->GetItemText(1), "");
  EXPECT_EQ(tabs->GetItemSpan(1).size, 0);
  EXPECT_EQ(tabs->GetHandle(), nullptr);
  // The clone is a separate heap object that the variable does not own, so it must be ended by its
  // own Destroy.
  PlotwickObject* copy = tabs->Clone();
  copy->Destroy();
  // Destroy ends the proxies; the variables stay usable.
  list.Destroy();
  EXPECT_FALSE(list->IsCreated());
}

TEST(PlotwickBindingTest, ALibraryObjectReplacesTheProxyAndASecondReplacesTheFirst) {
  RecordingPlotwickControl stub(VELQUIST_RECORDING_PLOTWICK);
  ASSERT_TRUE(stub.ok());
  stub.reset();
  FeedbackSink sink;
  PlotwickLoader loader(VELQUIST_RECORDING_PLOTWICK, sink);
  ASSERT_TRUE(loader.IsLoaded());
  EXPECT_TRUE(loader.Create_Plotwick(0, "/home/u/.config/Velquist 配置"));
  EXPECT_EQ(loader.ThreadId(), 4242);
  // GBK has no code for U+2603, so the loader refuses the folder. The log checks below confirm
  // that no second Create_Plotwick was sent.
  EXPECT_FALSE(loader.Create_Plotwick(0, "/home/\u2603"));
  int live = stub.liveObjects();
  {
    ObjectListVariable list102(kKindObjectList);
    ASSERT_EQ(list102.Create(loader), 1);
    ObjectList* first = list102.get();
    EXPECT_TRUE(list102.HoldsLibraryObject());
    ASSERT_EQ(list102.Create(loader), 1);
    // The second object is made before the first is destroyed, so the two addresses cannot
    // coincide. The old pointer is only compared, not followed.
    EXPECT_NE(list102.get(), first);
    EXPECT_EQ(stub.liveObjects(), live + 1);
    TabGroupVariable picker(kKindTabGroup);
    ASSERT_EQ(picker.Create(loader), 1);
    std::vector<int> selected;
    TabGroupCreateArgs ta;
    ta.id = 401;
    ta.names = "全部|CZCE|DCE";
    ta.callback = [&](int id, int item) { selected.push_back(id * 10 + item); };
    picker->Create(ta);
    // Item 1 is reported once during Create, without a SelectItem call: 401 * 10 + 1 = 4011.
    EXPECT_EQ(selected, std::vector<int>{4011});
  }
  // Leaving the block ran both variables' destructors, which end the objects they held and bring
  // the count back to its starting value.
  EXPECT_EQ(stub.liveObjects(), live);
  QStringList calls = Lines(stub.callLog());
  ASSERT_GE(calls.size(), 4);
  EXPECT_EQ(calls[0], "Create_Plotwick(0,/home/u/.config/Velquist 配置)");
  EXPECT_EQ(calls[1], "NewCreate_Object(202)");
  EXPECT_EQ(calls[2], "NewCreate_Object(202)");
  // The first list is destroyed exactly once, when the second replaced it.
  QString firstName = calls.filter(".Destroy()").value(0).section('.', 0, 0);
  EXPECT_EQ(calls.filter(firstName + ".Destroy()").size(), 1);
  // Index 3 comes right after the two NewCreate_Object lines, so the replaced list went before the
  // tab bar was requested.
  EXPECT_EQ(calls.indexOf(firstName + ".Destroy()"), 3);
}

TEST(PlotwickBindingTest, ExitReleasesTheEngineThenEveryObjectThenStopsTheLibraryOnce) {
  QTemporaryDir dir;
  const QString log = dir.path() + "/calls.log";
  qputenv("FAKE_ENGINE_LOG", log.toUtf8());
  qputenv("RECORDING_PLOTWICK_LOG", log.toUtf8());
  ProgramPaths paths;
  paths.configDir = dir.path();
  paths.dataHome = dir.path() + "/data";
  paths.engineLibrary = VELQUIST_FAKE_ENGINE;
  paths.plotwickLibrary = VELQUIST_RECORDING_PLOTWICK;
  {
    auto g = CreateGlobals(paths, std::make_unique<testing::ScriptedPrompts>());
    ASSERT_TRUE(g->loader->Create_Plotwick(0, paths.configDir));
    for (ObjectListVariable* v : {&g->list103, &g->list105, &g->list102, &g->list104}) v->Create(*g->loader);
    g->statusBar.Create(*g->loader);
    for (TabGroupVariable* v : {&g->tab101, &g->tab100, &g->tab401}) v->Create(*g->loader);
    // Drops the lines logged during setup, so the file read later holds exit calls only.
    QFile::remove(log);
    ExitCleanup(*g);
    // The repeated call must log nothing, and neither may the destruction of the globals at the
    // end of the block.
    ExitCleanup(*g);
  }
  qunsetenv("FAKE_ENGINE_LOG");
  qunsetenv("RECORDING_PLOTWICK_LOG");
  QFile f(log);
  ASSERT_TRUE(f.open(QIODevice::ReadOnly));
  QStringList calls = FromGbk(f.readAll().constData()).split('\n', Qt::SkipEmptyParts);
  // One engine release, eight object destructions and one stop make 10. The proxies dropped on the
  // way are not library objects and leave no line.
  ASSERT_EQ(calls.size(), 10) << calls.join(" ; ").toStdString();
  EXPECT_EQ(calls[0], "DeleteDataClass(object)");
  // Built as list 103, lists 105, 102, 104, status bar, tab bars 101, 100,
  // 401; destroyed in the globals' order: 103, status bar, 105, 102, 104,
  // 101, 100, 401.
  const char* order[] = {"ObjectList", "ObjectStatus", "ObjectList", "ObjectList", "ObjectList",
                         "TabGroup",   "TabGroup",     "TabGroup"};
  for (int i = 0; i < 8; ++i) {
    EXPECT_TRUE(calls[i + 1].startsWith(order[i])) << calls[i + 1].toStdString();
    EXPECT_TRUE(calls[i + 1].endsWith(".Destroy()")) << calls[i + 1].toStdString();
  }
  EXPECT_EQ(calls[9], "Stop_Plotwick()");
  // The prefixes cannot tell the three lists or the three tab bars apart; eight distinct lines
  // show that no object was destroyed twice.
  QStringList names;
  for (int i = 1; i <= 8; ++i) names << calls[i];
  names.removeDuplicates();
  EXPECT_EQ(names.size(), 8);
}

}  // namespace
}  // namespace velquist
