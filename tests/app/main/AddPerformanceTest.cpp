// Measures adding 100,000 real files through the folder route and previewing them with a New
// name method; run by hand, it asserts no times:
//   tolv_app_tests --gtest_also_run_disabled_tests --gtest_filter='AddPerformance*'
#include "main/MainU.h"
#include "methods/MethodPanelU.h"
#include "app/TempSettings.h"
#include "engine/items/BatchList.h"
#include "engine/methods/MethodNewName.h"
#include "engine/items/RenInfo.h"

#include <QElapsedTimer>
#include <QTest>

#include <cstdio>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

namespace {

class AddPerformance : public TempSettingsTest {};

TEST_F(AddPerformance, DISABLED_HundredThousandFiles)
{
  constexpr int Count = 100000;
  const std::string dir = testenv::MakeTempDir("many");
  for (int i = 0; i < Count; ++i) {
    const std::string path = dir + "/IMG_" + std::to_string(i) + ".jpg";
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL, 0644);
    ASSERT_GE(fd, 0);
    ::close(fd);
  }
  Config.MainListLimit = 200000;
  TTolvMain w;
  auto method = TBatchMethodNewName::Create();
  static_cast<TBatchMethodNewName&>(*method).Mask = "photo";
  w.MethodPanel().InsertMethodUI(std::move(method), false);
  w.resize(1200, 800);
  w.show();
  QTest::qWait(50);

  // Adding previews twice on its own (once when the grid learns of the new rows, once after
  // the file information): both are part of what the user waits for.
  QElapsedTimer t;
  t.start();
  w.AddFolderToList({QString::fromStdString(dir)}, false, "*.*", "", false);
  const qint64 add = t.elapsed();
  ASSERT_EQ(w.Items().Count(), Count);

  t.restart();
  w.RunBatch(true);
  const qint64 preview = t.elapsed();
  EXPECT_EQ(w.Items().GetItem(0).NewName, "photo.jpg");
  std::printf("adding %d files (with their previews): %lld ms\npreview: %lld ms\n", Count, add, preview);
}

} // namespace
