// Latency from the last byte a receiver writes to the serial line until the report's request
// reaches a local HTTP server: the window's 200 ms quiet time plus parsing, URL building and the
// connection. Median and worst over all batches are reported as counters.
#include "Main.h"
#include "Pty.h"
#include "http_test_server.h"
#include "tracker_bench.h"

#include <QListWidget>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <chrono>
#include <vector>

namespace {

void reportLatency(benchmark::State& state) {
    Pty pty;
    HttpTestServer server;
    qputenv("FIXBEACON_SERIAL_PORTS", QByteArray::fromStdString(pty.path()));
    Main* m = Main::instance();
    m->PushButton6->click();
    const QList<QListWidgetItem*> rows =
        m->ListBox1->findItems(QString::fromStdString(pty.path()), Qt::MatchExactly);
    if (!pty.ok() || rows.isEmpty()) {
        state.SkipWithError("no pseudo-terminal");
        return;
    }
    m->ListBox1->setCurrentRow(m->ListBox1->row(rows.first()));
    m->PushButton8->click();
    m->fserver->setText(server.base() + "/set?=");
    m->ckorlix->setValue(true);

    std::vector<double> latencies;
    int second = 0;
    for (auto _ : state) {
        for (int i = 0; i < 100; ++i)
            server.reply("HTTP/1.0 200 OK\r\n\r\nok");
        const std::size_t before = server.requests().size();
        char line[128];
        std::snprintf(line, sizeof line,
                      "$GPGGA,1200%02d,3854.5087,N,07726.4523,W,1,08,0.9,268.8,M,-33.9,M,,*47\r\n",
                      second++ % 60);
        pty.write(line);
        const auto written = std::chrono::steady_clock::now();
        if (!server.waitForRequests(before + 1, 5000)) {
            state.SkipWithError("no request arrived");
            break;
        }
        const std::chrono::duration<double> latency = server.arrivals().back() - written;
        state.SetIterationTime(latency.count());
        latencies.push_back(latency.count() * 1000);
        spin(20); // let the exchange finish before the next batch
    }
    if (!latencies.empty()) {
        std::sort(latencies.begin(), latencies.end());
        state.counters["median_ms"] = latencies[latencies.size() / 2];
        state.counters["worst_ms"] = latencies.back();
    }
    closeAll();
}

BENCHMARK(reportLatency)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace
