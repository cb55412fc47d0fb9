// Real receiver logs replayed through a pseudo-terminal, one fix cycle per batch; the decimal
// degrees must agree with the positions a well-known GPS daemon decoded from the same logs.
#include "WindowTest.h"

#include <QFile>
#include <QRegularExpression>
#include <cmath>

namespace {

struct Cycle {
    std::string text; // the log's lines of one cycle, each ending in CR LF
    double lat = 0;
    double lon = 0;
};

QStringList linesOf(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QStringList lines = QString::fromLatin1(file.readAll()).split(u'\n');
    for (QString& line : lines) {
        if (line.endsWith(u'\r'))
            line.chop(1);
    }
    return lines;
}

bool isPositionSentence(const QString& line) {
    return line.startsWith(QStringLiteral("$GPGGA,"), Qt::CaseInsensitive) ||
           line.startsWith(QStringLiteral("$GPGLL,"), Qt::CaseInsensitive);
}

// Cuts the log into cycles: a cycle ends at the first decoded position that follows one of its
// position sentences in the decoder's output.
std::vector<Cycle> cyclesOf(const QString& name, std::size_t most) {
    const QStringList log = linesOf(QStringLiteral(TESTDATA_DIR "/") + name + QStringLiteral(".nmea"));
    const QStringList chk = linesOf(QStringLiteral(TESTDATA_DIR "/") + name + QStringLiteral(".chk"));
    static const QRegularExpression lat(QStringLiteral("\"lat\":(-?[0-9.]+)"));
    static const QRegularExpression lon(QStringLiteral("\"lon\":(-?[0-9.]+)"));
    std::vector<Cycle> cycles;
    Cycle current;
    bool hasPosition = false;
    qsizetype at = 0;
    for (const QString& line : log) {
        if (line.isEmpty())
            continue;
        current.text += line.toStdString() + "\r\n";
        hasPosition = hasPosition || isPositionSentence(line);
        const qsizetype found = chk.indexOf(line, at);
        if (found < 0)
            continue;
        at = found + 1;
        for (; at < chk.size() && chk[at].startsWith(u'{'); ++at) {
            const QRegularExpressionMatch la = lat.match(chk[at]);
            const QRegularExpressionMatch lo = lon.match(chk[at]);
            if (hasPosition && chk[at].contains(QStringLiteral("\"class\":\"TPV\"")) && la.hasMatch() &&
                lo.hasMatch()) {
                current.lat = la.captured(1).toDouble();
                current.lon = lo.captured(1).toDouble();
                cycles.push_back(current);
                current = Cycle();
                hasPosition = false;
                if (cycles.size() == most)
                    return cycles;
                break;
            }
        }
    }
    return cycles;
}

// One unit in the 7th significant digit of the value, plus what cutting minutes to 7
// significant digits can move a position (a thousandth of a minute).
double tolerance(double value) {
    const double digits = std::floor(std::log10(std::fabs(value))) + 1;
    return std::pow(10.0, digits - 7) + 0.001 / 60;
}

class Replay : public WindowTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(Replay, DecimalDegreesAgreeWithTheDecoder) {
    const std::vector<Cycle> cycles = cyclesOf(QString::fromLatin1(GetParam()), 3);
    ASSERT_GE(cycles.size(), 2u);
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(openPty(pty));
    for (const Cycle& cycle : cycles) {
        ASSERT_TRUE(batch(pty, cycle.text));
        const double lat = m->flatd->text().toDouble();
        const double lon = m->flond->text().toDouble();
        EXPECT_NEAR(lat, cycle.lat, tolerance(cycle.lat)) << cycle.text;
        EXPECT_NEAR(lon, cycle.lon, tolerance(cycle.lon)) << cycle.text;
        EXPECT_EQ(m->ftime->text().size(), 6);
    }
}

INSTANTIATE_TEST_SUITE_P(Logs, Replay,
                         ::testing::Values("garmin48", "pharos-360", "oncore", "eXplorist210", "hp58534a"),
                         [](const auto& info) {
                             QString name = QString::fromLatin1(info.param);
                             return name.remove(u'-').toStdString();
                         });

} // namespace
