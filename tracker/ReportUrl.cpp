/*
 * Builds the position-report URLs. It provides three preset base URLs and derives the renderer's
 * per-unit query keys from the unit id text. It also appends a report's fields to a base in either
 * of two orders. Values are joined exactly as given, with no encoding at this stage.
 */
#include "ReportUrl.h"

#include "Numbers.h"

#include <cmath>

QString trackerPresetBase() {
    return QStringLiteral("http://" FIXBEACON_TRACKER_HOST "/cgi-bin/tracker.pl?=");
}

QString rendererPresetBase() {
    return QStringLiteral("http://" FIXBEACON_RENDERER_HOST "/set?=");
}

QString localRendererPresetBase() {
    return QStringLiteral("http://127.0.0.1/set?=");
}

// Example: the id text "3" gives k = 2, so the keys carry the numbers 4, 5, 2 and 2. The id text
// "1" gives k = 0, so the keys carry 0, 1, 0 and 0.
RendererKeys rendererKeys(QStringView fid) {
    // Kept in floating point: an id typed far out of range must not overflow an integer.
    const double k = std::trunc(textToNumber(fid)) - 1;
    return {"&r" + numberToText(2 * k) + "=", "&r" + numberToText(2 * k + 1) + "=",
            "&i" + numberToText(k) + "=", "&s" + numberToText(k) + "="};
}

QString trackerReportUrl(const QString& base, const QString& fid, const QString& latitude,
                         const QString& longitude, const QString& time) {
    // Every field is appended as it stands, with no escaping done here.
    return base + "&id=" + fid + "&lat=" + latitude + "&lon=" + longitude + "&time=" + time;
}

QString rendererReportUrl(const QString& base, const RendererKeys& keys, const QString& latitude,
                          const QString& longitude, const QString& time, const QString& fid) {
    // Values follow their keys in the order latitude, longitude, time, id. This differs from the
    // tracker form, which puts the id first.
    return base + keys.latitude + latitude + keys.longitude + longitude + keys.time + time + keys.id + fid;
}
