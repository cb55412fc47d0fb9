// Report URLs: the endpoint presets and the two forms a position report takes.
#pragma once

#include <QString>
#include <QStringView>

// Base URLs of the presets; the two remote hosts are build settings.
QString trackerPresetBase();       // "http://<tracker host>/cgi-bin/tracker.pl?="
QString rendererPresetBase();      // "http://<renderer host>/set?="
QString localRendererPresetBase(); // "http://127.0.0.1/set?="

// The renderer's four query keys for a unit id text: with k the id truncated toward zero, minus 1,
// "&r<2k>=", "&r<2k+1>=", "&i<k>=" and "&s<k>=".
struct RendererKeys {
    QString latitude;
    QString longitude;
    QString time;
    QString id;
};
RendererKeys rendererKeys(QStringView fid);

// base, "&id=", id, "&lat=", latitude, "&lon=", longitude, "&time=", time.
QString trackerReportUrl(const QString& base, const QString& fid, const QString& latitude,
                         const QString& longitude, const QString& time);

// base, then each renderer key followed by its value: latitude, longitude, time, id.
QString rendererReportUrl(const QString& base, const RendererKeys& keys, const QString& latitude,
                          const QString& longitude, const QString& time, const QString& fid);
