// Batch parse of a full serial buffer: 2000 characters of a real receiver's sentences, as the
// window parses them 200 ms after the last arrival (fields, masks and decimal degrees), and the
// sentence parse and conversion alone.
#include "App.h"
#include "DecimalDegrees.h"
#include "Main.h"
#include "NmeaSentence.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QFile>

namespace {

// The first 2000 characters of a log, lines ending in CR LF; the last line is cut like a
// buffer that fills up mid-sentence.
QString fullBuffer() {
    QFile file(QStringLiteral(TESTDATA_DIR "/garmin48.nmea"));
    if (!file.open(QIODevice::ReadOnly))
        return QString(2000, u'x');
    QString text = QString::fromLatin1(file.readAll());
    while (text.size() < 2000)
        text += text;
    return text.left(2000);
}

void BM_WindowBatchParse(benchmark::State& state) {
    Main* m = Main::instance();
    const QString buffer = fullBuffer();
    for (auto _ : state) {
        m->serialbuff = buffer;
        m->parser();
        benchmark::DoNotOptimize(m->flond->text());
    }
    state.SetBytesProcessed(std::int64_t(state.iterations()) * buffer.size());
}
BENCHMARK(BM_WindowBatchParse);

void BM_SentenceParseAndConversion(benchmark::State& state) {
    const QStringList lines = fullBuffer().split(QStringLiteral("\r\n"));
    for (auto _ : state) {
        for (const QString& line : lines) {
            if (line.size() <= 6)
                continue;
            if (const std::optional<NmeaFix> fix = parseNmeaSentence(line)) {
                const FixTexts texts = fixTexts(*fix);
                benchmark::DoNotOptimize(decimalDegrees(texts.lat));
                benchmark::DoNotOptimize(decimalDegrees(texts.lon));
                benchmark::DoNotOptimize(texts.time);
            }
        }
    }
}
BENCHMARK(BM_SentenceParseAndConversion);

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    App app;
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    App::quit();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
