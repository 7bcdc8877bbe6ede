#include "app/WindowPlacement.h"

#include <gtest/gtest.h>

#include <climits>
#include <vector>

namespace {

struct PlacementCase {
    const char* what;
    QPoint position;
    QSize size;
    QRect expected;
};

} // namespace

// A stored place that shows enough of the window on a screen is kept; one on no screen (a
// monitor that is gone, numbers from anywhere) brings the window, shrunk to fit, to the middle of
// the first screen.
TEST(WindowPlacement, AWindowOffEveryScreenIsBroughtOntoTheFirst) {
    const QVector<QRect> screens{QRect(0, 0, 800, 600), QRect(800, 0, 1920, 1080)};
    const std::vector<PlacementCase> cases{
        {"on the first screen", {40, 30}, {700, 500}, QRect(40, 30, 700, 500)},
        {"larger than the screen, kept", {40, 30}, {1400, 860}, QRect(40, 30, 1400, 860)},
        {"partly above the top", {-20, -10}, {1300, 800}, QRect(-20, -10, 1300, 800)},
        {"on the second screen", {1000, 200}, {900, 700}, QRect(1000, 200, 900, 700)},
        {"far away", {50000, 40000}, {700, 500}, QRect(50, 50, 700, 500)},
        {"far away and too large", {50000, 40000}, {1400, 860}, QRect(0, 0, 800, 600)},
        {"only a sliver shown", {2710, 0}, {600, 400}, QRect(100, 100, 600, 400)},
        {"far to the left", {-5000, 100}, {400, 300}, QRect(200, 150, 400, 300)},
        {"at the largest integer", {INT_MAX, INT_MAX}, {700, 500}, QRect(50, 50, 700, 500)},
        {"at the smallest integer", {INT_MIN, INT_MIN}, {INT_MAX, INT_MAX}, QRect(0, 0, 800, 600)},
        {"no size", {50000, 40000}, {0, 0}, QRect(0, 0, 800, 600)},
    };
    for (const PlacementCase& c : cases)
        EXPECT_EQ(WindowPlacement::onScreen(c.position, c.size, screens), c.expected) << c.what;
}

TEST(WindowPlacement, WithoutAScreenTheStoredFrameStays) {
    EXPECT_EQ(WindowPlacement::onScreen({50000, 40000}, {700, 500}, {}),
              QRect(50000, 40000, 700, 500));
}
