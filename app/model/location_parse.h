#pragma once
// Recognising a map link with coordinates in a message, and what a click on the
// location bubble does with it. The two map services' hosts and the tile server are
// settings read from the environment when asked for.

#include <QSize>
#include <QString>

#include <optional>

namespace dovrin::model {

class MapSettings {
public:
    // DOVRIN_MAP_HOST_1, default maps.google.com: matched on its own.
    static QString host1();
    // DOVRIN_MAP_HOST_2, default www.google.com: matched followed by "/maps".
    static QString host2();
    // DOVRIN_MAP_TILE_URL, default https://tile.openstreetmap.org/{z}/{x}/{y}.png.
    static QString tileUrlTemplate();
};

// A location bubble's content: the map, and under it a gap and the row with the place.
inline constexpr QSize kPreviewMapSize{280, 150};
inline constexpr double kPreviewRowGap = 8;
inline constexpr double kPreviewRowHeight = 20;
inline constexpr QSizeF previewContentSize()
{
    return {double(kPreviewMapSize.width()), kPreviewMapSize.height() + kPreviewRowGap + kPreviewRowHeight};
}

struct ParsedLocation {
    double latitude = 0;   // as written, no range check
    double longitude = 0;
    QString mapUrl;        // the matched text, from "http" to the end of the second number
    bool isOutgoing = false;
};

// The first match of the parameter form (?q=, &daddr=, &ll=) or else of the "@" form;
// none when neither matches. The run before the coordinates is greedy, so a link with
// several coordinate parameters gives the last of them.
std::optional<ParsedLocation> tryParse(bool isOutgoing, const QString& text);

// Both numbers with exactly six decimals: "52.520000, 13.405000".
QString coordinatesText(double latitude, double longitude);

// Opens the link in an external application when the URL opener can handle it;
// answers whether an application took it. Nothing is shown either way.
bool _openInMaps(const QString& mapUrl);

} // namespace dovrin::model
