// appendPolygonsGeoJson: the polygons written in their order, ring by ring, straight into the
// writer's buffer, so that the GeoJSON of millions of points never stands whole in memory.
#include "programs/polygons_geojson.hpp"

#include <charconv>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

namespace salient {
namespace {

// [[x,y],...,[x,y]] with the first point again at the end; a ring of no points is [].
void appendRing(FileWriter& out, std::span<const Point> ring) {
    out.append("[");
    for (const Point& p : ring) {
        out.append("[");
        out.appendNumber(p.x, ',');
        out.appendNumber(p.y, ']');
        out.append(",");
    }
    if (!ring.empty()) {
        out.append("[");
        out.appendNumber(ring.front().x, ',');
        out.appendNumber(ring.front().y, ']');
    }
    out.append("]");
}

// [exterior,hole,...] of part `part`.
void appendPart(FileWriter& out, const LabelPolygons& polygons, std::size_t part) {
    out.append("[");
    for (std::size_t k = polygons.ringStarts[part]; k < polygons.ringStarts[part + 1]; ++k) {
        if (k != polygons.ringStarts[part]) out.append(",");
        appendRing(out, polygons.ring(k));
    }
    out.append("]");
}

}  // namespace

void appendPolygonsGeoJson(FileWriter& out, const LabelPolygons& polygons) {
    out.append(R"({"type":"FeatureCollection","features":[)"
               "\n");
    for (std::size_t i = 0; i < polygons.size() && out.ok(); ++i) {
        out.append(R"({"type":"Feature","properties":{"label":)");
        out.appendNumber(polygons.labels[i], ',');
        // A piece number is below the pixel count, which may pass 2^31: written as unsigned.
        char digits[16];
        const char* end = std::to_chars(digits, digits + sizeof digits, polygons.pieces[i]).ptr;
        out.append(R"("piece":)");
        out.append(std::string_view(digits, static_cast<std::size_t>(end - digits)));
        const std::size_t first = polygons.partStarts[i];
        const std::size_t parts = polygons.partCount(i);
        if (parts == 1) {
            out.append(R"(},"geometry":{"type":"Polygon","coordinates":)");
            appendPart(out, polygons, first);
        } else {
            out.append(R"(},"geometry":{"type":"MultiPolygon","coordinates":[)");
            for (std::size_t j = first; j < first + parts; ++j) {
                if (j != first) out.append(",");
                appendPart(out, polygons, j);
            }
            out.append("]");
        }
        out.append(i + 1 < polygons.size() ? "}},\n" : "}}\n");
    }
    out.append("]}\n");
}

}  // namespace salient
