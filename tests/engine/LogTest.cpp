/*
 * Checks that the log captures a line only when its level reaches the one set: the Info line is
 * dropped and the formatted error is kept second.
 */
#include "engine/Log.h"

#include <gtest/gtest.h>

namespace quillet {

TEST(Log, CapturesLinesAtOrAboveItsLevel) {
    Log log;
    log.setSink({});
    log.setCapture(true);
    log.setLevel(LogLevel::Warning);
    log.Info("Pool.Spawn: hidden");
    log.Warning("Pool.AddNewObject: New object of Bullet added");
    log.Errorf("Loader.Read: {} {}", "bad", 3);
    ASSERT_EQ(log.captured().size(), 2u);
    EXPECT_EQ(log.captured()[1].text, "Loader.Read: bad 3");
    EXPECT_TRUE(log.Contains("New object of Bullet"));
    EXPECT_FALSE(log.Contains("hidden"));
}

}  // namespace quillet
