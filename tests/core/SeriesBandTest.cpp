#include "numeric/SeriesBand.h"

#include <QVector>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();

// 400, 401, ... 500 nm.
QVector<double> wholeNanometres() {
    QVector<double> wavelengths;
    for (int w = 400; w <= 500; ++w)
        wavelengths << w;
    return wavelengths;
}

QVector<double> flat(double level) {
    return QVector<double>(wholeNanometres().size(), level);
}

// The value equals the wavelength.
QVector<double> ramp() {
    return wholeNanometres();
}

QVector<double> withNaNAt(QVector<double> values, double wavelength) {
    values[int(wavelength) - 400] = NaN;
    return values;
}

struct WindowCase {
    const char* what;
    QVector<double> values;
    double centre;
    double half_width;
    std::optional<double> mean;
    std::optional<double> integral;
};

} // namespace

TEST(SeriesBand, AWindowGivesTheMeanOrTheIntegralOfThePixelsInside) {
    const WindowCase cases[] = {
        {"flat", flat(100.0), 450.0, 5.0, 100.0, 1000.0},
        // The integral of w over 445..455 nm.
        {"ramp", ramp(), 450.0, 5.0, 450.0, 4500.0},
        // Only 493..500 nm lie inside: (500² - 493²) / 2.
        {"partly outside the range", ramp(), 498.0, 5.0, 496.5, 3475.5},
        {"wholly outside the range", ramp(), 600.0, 5.0, std::nullopt, std::nullopt},
        // The two trapezoids touching 450 nm go: (449² - 445²) / 2 + (455² - 451²) / 2.
        {"a NaN inside", withNaNAt(ramp(), 450.0), 450.0, 5.0, 450.0, 3600.0},
        {"only NaN inside", withNaNAt(ramp(), 450.0), 450.0, 0.2, std::nullopt, std::nullopt},
        // One pixel: a mean, but no trapezoid to integrate.
        {"a single pixel", ramp(), 450.0, 0.2, 450.0, std::nullopt},
    };
    for (const WindowCase& c : cases) {
        SCOPED_TRACE(c.what);
        const auto mean =
            SeriesBand::windowValue(wholeNanometres(), c.values, c.centre, c.half_width, false);
        const auto integral =
            SeriesBand::windowValue(wholeNanometres(), c.values, c.centre, c.half_width, true);
        ASSERT_EQ(mean.has_value(), c.mean.has_value());
        ASSERT_EQ(integral.has_value(), c.integral.has_value());
        if (c.mean) {
            EXPECT_DOUBLE_EQ(*mean, *c.mean);
        }
        if (c.integral) {
            EXPECT_DOUBLE_EQ(*integral, *c.integral);
        }
        // Falling wavelengths (each pixel checked on its own) give the same values.
        QVector<double> falling = wholeNanometres();
        QVector<double> reversed = c.values;
        std::reverse(falling.begin(), falling.end());
        std::reverse(reversed.begin(), reversed.end());
        EXPECT_EQ(SeriesBand::windowValue(falling, reversed, c.centre, c.half_width, false), mean);
        EXPECT_EQ(SeriesBand::windowValue(falling, reversed, c.centre, c.half_width, true),
                  integral);
    }
}

struct BaselineCase {
    const char* what;
    double offset; // counts under the whole spectrum
    double slope;  // counts per nm, from 500 nm
    // How far centre (nm), height and width (nm) may be from the Gaussian's own.
    double centre_tolerance;
    double height_tolerance;
    double width_tolerance;
};

// A Gaussian of known centre, height and width, sampled every 0.2 nm, on a floor that is zero, a
// dark offset of 1000 counts, or a sloped continuum: its height and width are measured above the
// local baseline, so the floor changes neither. The width at half of 1000 counts above a
// 1000-count floor lies at 1500 counts; at half the absolute height (1000 counts) there is no
// crossing at all.
TEST(SeriesBand, APeakIsMeasuredAboveItsLocalBaseline) {
    constexpr double CENTRE = 546.07;
    constexpr double SIGMA = 2.0;
    constexpr double HEIGHT = 1000.0;
    // 2 sqrt(2 ln 2) sigma: 4.7096 nm.
    const double fwhm = 2.0 * std::sqrt(2.0 * std::log(2.0)) * SIGMA;
    const BaselineCase cases[] = {
        {"on zero", 0.0, 0.0, 0.005, 1.0, 0.02},
        {"on a dark offset", 1000.0, 0.0, 0.005, 1.0, 0.02},
        // The slope moves the sum's maximum by slope sigma^2 / height = 0.008 nm, and the
        // baseline is the higher base, the minimum right of the peak, some 15 counts above the
        // continuum under the centre: the peak then looks a little lower and narrower.
        {"on a sloped continuum", 500.0, 2.0, 0.01, 20.0, 0.06},
    };
    for (const BaselineCase& c : cases) {
        SCOPED_TRACE(c.what);
        QVector<double> wavelengths;
        QVector<double> values;
        for (int i = 0; i <= 500; ++i) {
            const double w = 500.0 + 0.2 * i;
            wavelengths << w;
            values << c.offset + c.slope * (w - 500.0) +
                          HEIGHT * std::exp(-0.5 * std::pow((w - CENTRE) / SIGMA, 2.0));
        }
        const auto peak = SeriesBand::peakValue(wavelengths, values, 545.0, 5.0);
        ASSERT_TRUE(peak.has_value());
        EXPECT_NEAR(peak->centre, CENTRE, c.centre_tolerance);
        ASSERT_TRUE(peak->height.has_value());
        EXPECT_NEAR(*peak->height, HEIGHT, c.height_tolerance);
        ASSERT_TRUE(peak->fwhm.has_value());
        EXPECT_NEAR(*peak->fwhm, fwhm, c.width_tolerance);
    }
}

TEST(SeriesBand, APeakBandTakesTheHighestMaximumInsideItsWindowOrNone) {
    // Two peaks: 2 at 420 nm and 5 at 440 nm, on a floor of 1.
    QVector<double> values = flat(1.0);
    values[20] = 2.0;
    values[40] = 5.0;
    const auto both = SeriesBand::peakValue(wholeNanometres(), values, 430.0, 15.0);
    ASSERT_TRUE(both.has_value());
    EXPECT_DOUBLE_EQ(both->centre, 440.0);
    // 4 above the floor; half of that, 3 counts, is crossed halfway to each neighbour: 1 nm wide.
    EXPECT_EQ(both->height, 4.0);
    ASSERT_TRUE(both->fwhm.has_value());
    EXPECT_NEAR(*both->fwhm, 1.0, 1e-12);

    const auto lower = SeriesBand::peakValue(wholeNanometres(), values, 420.0, 5.0);
    ASSERT_TRUE(lower.has_value());
    EXPECT_DOUBLE_EQ(lower->centre, 420.0);

    // A rising ramp has no maximum inside any window; a window off the spectrum has none.
    EXPECT_FALSE(SeriesBand::peakValue(wholeNanometres(), ramp(), 450.0, 10.0).has_value());
    EXPECT_FALSE(SeriesBand::peakValue(wholeNanometres(), values, 700.0, 10.0).has_value());

    // A NaN on a flank hides the baseline on that side: the height and the width are unknown,
    // the centre known.
    values[39] = values[41] = 4.0;
    values[38] = NaN;
    const auto broken = SeriesBand::peakValue(wholeNanometres(), values, 440.0, 5.0);
    ASSERT_TRUE(broken.has_value());
    EXPECT_DOUBLE_EQ(broken->centre, 440.0);
    EXPECT_FALSE(broken->height.has_value());
    EXPECT_FALSE(broken->fwhm.has_value());

    // Samples near the ends of the double range overflow the crossings: the width is then
    // unknown, not infinite.
    QVector<double> huge = flat(1.0);
    QVector<double> far = wholeNanometres();
    far[39] = -1.7e308;
    far[41] = 1.7e308;
    huge[40] = 5.0;
    // An uneven right flank, so that the crossings do not lie halfway between the samples.
    huge[41] = 2.0;
    const auto overflow = SeriesBand::peakValue(far, huge, 440.0, 5.0);
    ASSERT_TRUE(overflow.has_value());
    ASSERT_TRUE(overflow->height.has_value());
    EXPECT_NEAR(*overflow->height, 4.0, 0.05);
    EXPECT_FALSE(overflow->fwhm.has_value());
}

TEST(SeriesBand, ARatioDividesTwoEarlierBandsAndIsEmptyWhenItCannotBeFormed) {
    QVector<double> values = flat(10.0);
    values[80] = 0.0; // 480 nm
    const QVector<SeriesBand> bands = {
        SeriesBand::window(450.0, 5.0),              // 10
        SeriesBand::window(420.0, 0.5),              // 10
        SeriesBand::window(480.0, 0.2),              // 0
        SeriesBand::window(700.0, 5.0),              // none
        SeriesBand::ratio(0, 1),                     // 1
        SeriesBand::ratio(0, 2),                     // zero denominator
        SeriesBand::ratio(0, 3),                     // missing denominator
        SeriesBand::ratio(0, 9),                     // no such band
        SeriesBand::ratio(8, 0),                     // a band after itself
        SeriesBand::ratio(4, 1, "ratio of a ratio"), // 0.1
    };
    const auto row = SeriesBand::evaluate(bands, wholeNanometres(), values);
    ASSERT_EQ(row.size(), bands.size());
    ASSERT_TRUE(row[4].has_value());
    EXPECT_DOUBLE_EQ(*row[4], 1.0);
    for (int empty : {5, 6, 7, 8})
        EXPECT_FALSE(row[empty].has_value()) << "band " << empty;
    ASSERT_TRUE(row[9].has_value());
    EXPECT_DOUBLE_EQ(*row[9], 0.1);
}

TEST(SeriesBand, APeakBandGivesThreeColumnsAndEveryBandNamesItsOwn) {
    QVector<double> values = flat(1.0);
    values[40] = 5.0;
    const QVector<SeriesBand> bands = {SeriesBand::window(546.1, 2.0),
                                       SeriesBand::window(450.0, 5.0, true),
                                       SeriesBand::peak(440.0, 5.0), SeriesBand::ratio(2, 0)};
    EXPECT_EQ(
        SeriesBand::columns(bands),
        QStringList({"546.1±2 nm", "450±5 nm integral", "peak 440±5 nm centre (nm)",
                     "peak 440±5 nm height above baseline",
                     "peak 440±5 nm FWHM above baseline (nm)", "peak 440±5 nm / 546.1±2 nm"}));
    const auto row = SeriesBand::evaluate(bands, wholeNanometres(), values);
    ASSERT_EQ(row.size(), 6);
    EXPECT_FALSE(row[0].has_value()); // 546.1 nm is off this spectrum
    EXPECT_DOUBLE_EQ(row[1].value(), 10.0);
    EXPECT_DOUBLE_EQ(row[2].value(), 440.0);
    EXPECT_DOUBLE_EQ(row[3].value(), 4.0);
    EXPECT_TRUE(row[4].has_value());
    EXPECT_FALSE(row[5].has_value()); // over an empty window

    // Wavelengths and values of different lengths give empty columns.
    for (const auto& value : SeriesBand::evaluate(bands, wholeNanometres(), {1.0, 2.0}))
        EXPECT_FALSE(value.has_value());
}

TEST(SeriesBand, TheCommandLineFormsAreReadAndAnythingElseRefused) {
    struct Case {
        const char* text;
        std::optional<SeriesBand::Kind> kind;
        double centre;
        double half_width;
    };
    const Case cases[] = {
        {"546.1:2", SeriesBand::Kind::Window, 546.1, 2.0},
        {" 546.1:2 ", SeriesBand::Kind::Window, 546.1, 2.0},
        {"peak:435.8:5", SeriesBand::Kind::Peak, 435.8, 5.0},
        {"PEAK:435.8:0.5", SeriesBand::Kind::Peak, 435.8, 0.5},
        {"546.1", std::nullopt, 0, 0},
        {"", std::nullopt, 0, 0},
        {"a:2", std::nullopt, 0, 0},
        {"546.1:0", std::nullopt, 0, 0},
        {"546.1:-1", std::nullopt, 0, 0},
        {"546.1:inf", std::nullopt, 0, 0},
        {"nan:2", std::nullopt, 0, 0},
        {"peak:435.8", std::nullopt, 0, 0},
        {"valley:435.8:5", std::nullopt, 0, 0},
        {"546.1:2:3", std::nullopt, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const auto band = SeriesBand::parse(QString::fromUtf8(c.text), true);
        ASSERT_EQ(band.has_value(), c.kind.has_value());
        if (!band)
            continue;
        EXPECT_EQ(band->kind, *c.kind);
        EXPECT_DOUBLE_EQ(band->centre, c.centre);
        EXPECT_DOUBLE_EQ(band->half_width, c.half_width);
        // The integral applies to windows only.
        EXPECT_EQ(band->integral, band->kind == SeriesBand::Kind::Window);
    }
}

namespace {

struct SettleCase {
    const char* what;
    // What was read: 'w' a window, 'x' an entry that could not be read, "r:n/d" a ratio.
    QStringList read;
    // The ratios kept, as "n/d" in the new list, in order, then the positions dropped.
    QStringList ratios;
    QVector<int> positions;
    QVector<int> unreadable;
    QVector<int> lost_ratios;
};

} // namespace

// A band list read back with holes: a ratio never divides whichever bands moved into its
// operands' places. It follows them to their new places, or goes when one of them is gone.
TEST(SeriesBand, ARatioThatLosesAnOperandIsDroppedAndTheOthersFollowTheirOperands) {
    const std::vector<SettleCase> cases{
        {"nothing lost", {"w", "w", "r:0/1"}, {"0/1"}, {0, 1, 2}, {}, {}},
        // The ratio of the second and fourth band would silently divide the third by nothing.
        {"a band before the operands",
         {"w", "x", "w", "w", "r:2/3"},
         {"1/2"},
         {0, 2, 3, 4},
         {1},
         {}},
        {"an operand lost",
         {"w", "x", "w", "w", "r:0/1", "r:0/2"},
         {"0/1"},
         {0, 2, 3, 5},
         {1},
         {4}},
        {"a ratio of a lost ratio",
         {"x", "w", "r:0/1", "r:2/1", "r:1/1"},
         {"0/0"},
         {1, 4},
         {0},
         {2, 3}},
        {"an operand not before the ratio", {"w", "r:0/2", "w"}, {}, {0, 2}, {}, {1}},
        {"a negative operand", {"w", "r:-1/0"}, {}, {0}, {}, {1}},
    };
    for (const SettleCase& c : cases) {
        QVector<std::optional<SeriesBand>> read;
        for (const QString& entry : c.read) {
            if (entry == QLatin1String("x")) {
                read << std::nullopt;
            } else if (entry == QLatin1String("w")) {
                read << SeriesBand::window(450.0 + read.size(), 2.0);
            } else {
                const QStringList operands = entry.mid(2).split(QLatin1Char('/'));
                read << SeriesBand::ratio(operands[0].toInt(), operands[1].toInt());
            }
        }
        const SeriesBand::ReadBack kept = SeriesBand::settle(read);
        QStringList ratios;
        for (int b = 0; b < kept.bands.size(); ++b) {
            const SeriesBand& band = kept.bands[b];
            if (band.kind == SeriesBand::Kind::Ratio) {
                ratios << QStringLiteral("%1/%2").arg(band.numerator).arg(band.denominator);
                EXPECT_TRUE(band.operandsBefore(b)) << c.what;
            } else {
                // A window keeps its own centre: it is the one read at that position.
                EXPECT_EQ(band.centre, 450.0 + kept.positions[b]) << c.what;
            }
        }
        EXPECT_EQ(ratios, c.ratios) << c.what;
        EXPECT_EQ(kept.positions, c.positions) << c.what;
        EXPECT_EQ(kept.unreadable, c.unreadable) << c.what;
        EXPECT_EQ(kept.lost_ratios, c.lost_ratios) << c.what;
    }
}
