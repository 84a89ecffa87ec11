// A label image's polygons as GeoJSON (RFC 7946): one FeatureCollection, a Feature per polygon
// with its label and piece, coordinates in pixels, streamed through a FileWriter as it goes.
#pragma once

#include "io/file_writer.hpp"
#include "labels/label_polygons.hpp"

namespace salient {

// Appends `polygons` to `out` as one FeatureCollection, the polygons in their order: each a
// Feature whose properties are {"label":L,"piece":K} and whose geometry is a Polygon, or a
// MultiPolygon where the polygon has several parts; each ring's points as [x,y] integers (x the
// column, y the row), the first point repeated at the end as GeoJSON closes a ring. The bytes:
//   {"type":"FeatureCollection","features":[
//   {"type":"Feature","properties":{"label":1,"piece":0},"geometry":{"type":"Polygon",
//   "coordinates":[[[0,0],[1,0],[1,1],[0,1],[0,0]]]}},
//   ...
//   ]}
// with each Feature on one line (shown broken above), a comma ending every Feature's line but the
// last, and a line break after the closing "]}". No polygons give the first line, then "]}".
// What fails to be written is the writer's to report (FileWriter::ok, close).
void appendPolygonsGeoJson(FileWriter& out, const LabelPolygons& polygons);

}  // namespace salient
