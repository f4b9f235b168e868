/*
 * Checks LibraryContext against real files in temporary folders: where Plotwick.ini lands, how
 * settings are matched and stored, and what a new context reports before it is started.
 */
#include "Plotwick/components/library_context.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>
#include <sstream>

#include "Plotwick/testing/gui_testing.h"
#include "common/codepage.h"

namespace plotwick {
namespace {

TEST(LibraryContextTest, ObjectSettingsLiveInTheGivenFolderUnderPlotwickByDefault) {
  QTemporaryDir dir;
  // The trailing slash must be dropped, or the path compared next would hold two.
  LibraryContext context(dir.path().toStdString() + "/");
  EXPECT_EQ(context.settings_path(), dir.path().toStdString() + "/Plotwick.ini");
  EXPECT_EQ(context.ReadObjectSetting("NowID100", "TabGroup"), "");  // no file yet
  ASSERT_TRUE(context.WriteObjectSetting("NowID100", "3", "TabGroup"));
  ASSERT_TRUE(context.WriteObjectSetting("Loose", testing::Gbk("沪深300")));
  // Section and key were written in mixed case, so this passes only if letter case is ignored.
  EXPECT_EQ(context.ReadObjectSetting("nowid100", "tabgroup"), "3");
  EXPECT_EQ(context.ReadObjectSetting("Loose"), testing::Gbk("沪深300"));
  EXPECT_EQ(context.ReadObjectSetting("Loose", "Plotwick"), testing::Gbk("沪深300"));
  std::ifstream in(context.settings_path());
  std::stringstream text;
  text << in.rdbuf();
  // The value went in as GBK but stands in the file as UTF-8; sections keep the order of their
  // first write.
  EXPECT_EQ(text.str(), "[TabGroup]\nNowID100=3\n\n[Plotwick]\nLoose=沪深300\n");

  // Moving the folder moves the file; an empty folder is the program's.
  QTemporaryDir other;
  context.SetSettingsFolder(other.path().toStdString());
  // The new folder has no file yet, and settings are not carried over from the old one.
  EXPECT_EQ(context.ReadObjectSetting("NowID100", "TabGroup"), "");
  context.SetSettingsFolder("");
  EXPECT_EQ(context.settings_path(), ProgramFolder() + "/Plotwick.ini");
}

TEST(LibraryContextTest, FontsAndStartedFlag) {
  LibraryContext context;
  EXPECT_FALSE(context.started());
  context.set_started(true);
  EXPECT_TRUE(context.started());
  EXPECT_EQ(context.status_font().size, 9);
  EXPECT_EQ(context.tab_font().size, 10);
  EXPECT_EQ(context.large_font().size, 11);
  EXPECT_EQ(ostrevin::AnsiToUtf8(context.tab_font().face), "微软雅黑");
  for (int s : context.status_font().style) EXPECT_EQ(s, 0);
}

}  // namespace
}  // namespace plotwick
