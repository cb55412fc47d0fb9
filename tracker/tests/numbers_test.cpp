// Number conversions, field masks and the decimal-degree conversion, under the C locale and
// under a user locale whose decimal separator is ",".
#include "DecimalDegrees.h"
#include "Numbers.h"
#include "QStringPrint.h"

#include <gtest/gtest.h>

#include <QLocale>
#include <locale>
#include <optional>

namespace {

// Installed as the global C++ locale when the parameter is true: ',' as decimal point, '.' between
// digit groups and groups of three ("\3"), so any conversion that follows the global locale would
// read and write differently.
struct CommaPoint : std::numpunct<char> {
    char do_decimal_point() const override { return ','; }
    char do_thousands_sep() const override { return '.'; }
    std::string do_grouping() const override { return "\3"; }
};

class Numbers : public ::testing::TestWithParam<bool> {
  protected:
    // With true, both the Qt default locale and the global C++ locale use ',' as the decimal
    // separator. The std::locale takes ownership of the new facet.
    void SetUp() override {
        if (GetParam()) {
            QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
            std::locale::global(std::locale(std::locale::classic(), new CommaPoint));
        }
    }
    void TearDown() override {
        // Restores both locales after every test, even when SetUp changed nothing, so no later
        // test inherits the comma locale.
        QLocale::setDefault(QLocale::c());
        std::locale::global(std::locale::classic());
    }
};

TEST_P(Numbers, NumberToTextKeepsSevenSignificantDigits) {
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {38.813253, "38.81325"},
        {3848.7952, "3848.795"},
        {7708.68, "7708.68"},
        {2, "2"},
        {-77.1446667, "-77.14467"},
        {0, "0"},
        {-0.0, "0"},
        {5.5 / 60, "0.0916667"},
        {1000000, "1000000"},
        {0.00001, "0.00001"},
        {221236, "221236"},
        {-77.14804, "-77.14804"},
        {999999.96, "1000000"},
        {1234567.8, "1.234568e+06"},
        {0.000001, "1e-06"},
        {-2.5e9, "-2.5e+09"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.text)) << c.value;
}

// Parsing stops at the first character that cannot continue a number. "1,5" gives 1 in both
// locales, "1e" drops the bare exponent, "1.234.5" stops at the second point, and overflow, "inf",
// "nan", hex and a detached sign give 0.
TEST_P(Numbers, TextToNumberReadsTheLeadingNumber) {
    const struct {
        const char* text;
        double value;
    } cases[] = {
        {"", 0},           {"abc", 0},
        {"  12.5x", 12.5}, {"-4916.45", -4916.45},
        {"W*1D", 0},       {"1e3", 1000},
        {"1e", 1},         {".5", 0.5},
        {"5.", 5},         {"+3", 3},
        {"1,5", 1},        {"-", 0},
        {"1e999", 0},      {"092751.000", 92751},
        {"\t7", 7},        {"1.234.5", 1.234},
        {"0x10", 0},       {"inf", 0},
        {"nan", 0},        {"- 3", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(textToNumber(QString::fromLatin1(c.text)), c.value) << c.text;
}

// A leading '-' in the mask shows a sign only for negatives, as 512.3 gives "0512.3000". Zeros pad
// the whole part but never cut it (1234567 stays whole), and the fraction rounds to the mask's
// places: 4807.03849 gives 4807.0385.
TEST_P(Numbers, MasksPadAndRound) {
    const struct {
        double value;
        const char* mask;
        const char* text;
    } cases[] = {
        {-3848.7952, "-0000.0000", "-3848.7952"}, {512.3, "-0000.0000", "0512.3000"},
        {7708.68, "-00000.0000", "07708.6800"},   {92345, "000000", "092345"},
        {0, "-0000.0000", "0000.0000"},           {0, "000000", "000000"},
        {12311.12, "-0000.0000", "12311.1200"},   {-12311.12, "-00000.0000", "-12311.1200"},
        {4807.03849, "-0000.0000", "4807.0385"},  {1234567, "000000", "1234567"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatMask(c.value, QString::fromLatin1(c.mask)), QString::fromLatin1(c.text))
            << c.value << " " << c.mask;
}

// The source is degrees then minutes: 3848.7952 is 38 + 48.7952/60 = 38.81325, and "12.5" is 0 +
// 12.5/60 = 0.2083333. Zero, empty, junk and "1e-7" yield nothing.
TEST_P(Numbers, DecimalDegreesFromDegreesAndMinutes) {
    const struct {
        const char* source;
        std::optional<const char*> target; // nothing: the target field keeps its text
    } cases[] = {
        {"3848.7952", "38.81325"},    {"-07708.6800", "-77.14467"}, {"3848", "38.8"},
        {"0", std::nullopt},          {"0005.5000", "0.0916667"},   {"-4916.4500", "-49.27417"},
        {"-12311.1200", "-123.1853"}, {"4807.0380", "48.1173"},     {"00011.0000", "0.1833333"},
        {"", std::nullopt},           {"0000.0000", std::nullopt},  {"12.5", "0.2083333"},
        {"1e-7", std::nullopt},       {"junk", std::nullopt},       {"-12300", "-123"},
    };
    for (const auto& c : cases) {
        const std::optional<QString> got = decimalDegrees(QString::fromLatin1(c.source));
        if (c.target)
            EXPECT_EQ(got, QString::fromLatin1(*c.target)) << c.source;
        else
            EXPECT_FALSE(got.has_value()) << c.source << " gave " << got->toStdString();
    }
}

// Every TEST_P runs twice, named CLocale and CommaLocale.
INSTANTIATE_TEST_SUITE_P(Locales, Numbers, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "CommaLocale" : "CLocale"; });

} // namespace
