// The GeoJSON of a label image's polygons: the bytes pinned once by hand (a Polygon with a hole, a
// MultiPolygon, no polygons at all), and polygons of many points, streamed through the writer's
// buffer many times over, against a plain formatting of the same polygons.
#include "programs/polygons_geojson.hpp"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "io/file_writer.hpp"
#include "support/test_support.hpp"

namespace salient {
namespace {

using testing::TempDir;

// One polygon to add: its label, piece and parts, each part its rings.
struct PolygonRows {
    // The label and piece number go out as the feature's properties and need not be unique: two
    // rows may share a label and differ in piece.
    std::int32_t label;
    std::uint32_t piece;
    // Indexed as part, then ring, then point. The first ring of a part is its outline and later
    // ones are holes. Rings are given open, without repeating their first point at the end.
    std::vector<std::vector<std::vector<Point>>> parts;
};

// Flattens the nested rows into the offset arrays of LabelPolygons, where entry n of a starts
// array is where item n begins and entry n + 1 where it ends. The two rows of the first test, with
// rings of four points each, give pointStarts 0, 4, 8, 12, 16, ringStarts 0, 2, 3, 4 and
// partStarts 0, 1, 3.
LabelPolygons polygonsOf(const std::vector<PolygonRows>& rows) {
    LabelPolygons polygons;
    for (const PolygonRows& row : rows) {
        polygons.labels.push_back(row.label);
        polygons.pieces.push_back(row.piece);
        // Areas do not appear in the expected text; the zero just keeps this array as long as
        // labels and pieces.
        polygons.areas.push_back(0);
        for (const auto& part : row.parts) {
            for (const auto& ring : part) {
                polygons.points.insert(polygons.points.end(), ring.begin(), ring.end());
                polygons.pointStarts.push_back(polygons.points.size());
            }
            // A starts array has one entry more than it has items, hence the minus one: after two
            // rings pointStarts holds three entries and the part ends at ring 2.
            polygons.ringStarts.push_back(polygons.pointStarts.size() - 1);
        }
        polygons.partStarts.push_back(polygons.ringStarts.size() - 1);
    }
    return polygons;
}

// What appendPolygonsGeoJson writes for `polygons`, read back from the file it wrote.
std::string geoJsonOf(const LabelPolygons& polygons) {
    // Declared before the writer, so it is destroyed after it and still exists when the file is
    // read back.
    const TempDir dir;
    Result<FileWriter> created = FileWriter::create(dir.file("out.geojson"));
    // An ASSERT macro would not compile here, since it returns from a void function and this one
    // returns the text.
    EXPECT_TRUE(created.ok()) << created.message();
    FileWriter out = std::move(created).value();
    appendPolygonsGeoJson(out, polygons);
    // Closing comes before reading, so that text still held in the writer's buffer has reached the
    // file.
    EXPECT_TRUE(out.close().ok());
    return testing::readFile(dir.file("out.geojson"));
}

// Pins the choice of geometry type by the number of parts, the closing point added to each open
// ring, and the comma that follows a feature only when another comes after it.
TEST(PolygonsGeoJson, BytesOfAPolygonWithAHoleAndOfAMultiPolygon) {
    const LabelPolygons polygons = polygonsOf({
        {7, 0, {{{{0, 0}, {3, 0}, {3, 3}, {0, 3}}, {{1, 1}, {1, 2}, {2, 2}, {2, 1}}}}},
        {7, 1, {{{{5, 5}, {6, 5}, {6, 6}, {5, 6}}}, {{{6, 6}, {7, 6}, {7, 7}, {6, 7}}}}},
    });
    EXPECT_EQ(
        "{\"type\":\"FeatureCollection\",\"features\":[\n"
        "{\"type\":\"Feature\",\"properties\":{\"label\":7,\"piece\":0},\"geometry\":{\"type\":"
        "\"Polygon\",\"coordinates\":[[[0,0],[3,0],[3,3],[0,3],[0,0]],[[1,1],[1,2],[2,2],[2,1],[1,"
        "1]]]}},\n"
        "{\"type\":\"Feature\",\"properties\":{\"label\":7,\"piece\":1},\"geometry\":{\"type\":"
        "\"MultiPolygon\",\"coordinates\":[[[[5,5],[6,5],[6,6],[5,6],[5,5]]],[[[6,6],[7,6],[7,7],"
        "[6,7],[6,6]]]]}}\n"
        "]}\n",
        geoJsonOf(polygons));
}

// The line break after the opening bracket is written even without features, so the closing
// bracket still starts its own line.
TEST(PolygonsGeoJson, NoPolygonsIsAnEmptyCollection) {
    EXPECT_EQ("{\"type\":\"FeatureCollection\",\"features\":[\n]}\n", geoJsonOf(LabelPolygons{}));
}

// The same GeoJSON, formatted plainly with a stream: the reference for polygons of any size.
std::string plainGeoJson(const LabelPolygons& polygons) {
    std::ostringstream text;
    text << "{\"type\":\"FeatureCollection\",\"features\":[\n";
    // Each point is written with a trailing comma, then the first point again without one, which
    // closes the ring. A ring of one point (5,6) gives [[5,6],[5,6]].
    const auto ringText = [&](std::size_t k) {
        std::ostringstream ring;
        ring << '[';
        for (const Point& p : polygons.ring(k)) ring << '[' << p.x << ',' << p.y << "],";
        // Needs a ring of at least one point, as front() of an empty range is undefined.
        const Point& first = polygons.ring(k).front();
        ring << '[' << first.x << ',' << first.y << "]]";
        return ring.str();
    };
    const auto partText = [&](std::size_t j) {
        std::string part = "[";
        for (std::size_t k = polygons.ringStarts[j]; k < polygons.ringStarts[j + 1]; ++k) {
            part += (k == polygons.ringStarts[j] ? "" : ",") + ringText(k);
        }
        return part + "]";
    };
    for (std::size_t i = 0; i < polygons.size(); ++i) {
        text << "{\"type\":\"Feature\",\"properties\":{\"label\":" << polygons.labels[i]
             << ",\"piece\":" << polygons.pieces[i] << "},\"geometry\":{\"type\":";
        const std::size_t first = polygons.partStarts[i];
        // A Polygon's coordinates are the ring list that partText returns; a MultiPolygon wraps
        // several such lists in one more pair of brackets.
        if (polygons.partCount(i) == 1) {
            text << "\"Polygon\",\"coordinates\":" << partText(first);
        } else {
            text << "\"MultiPolygon\",\"coordinates\":[";
            for (std::size_t j = first; j < polygons.partStarts[i + 1]; ++j) {
                text << (j == first ? "" : ",") << partText(j);
            }
            text << ']';
        }
        text << (i + 1 < polygons.size() ? "}},\n" : "}}\n");
    }
    text << "]}\n";
    return text.str();
}

TEST(PolygonsGeoJson, ManyPointsAsAPlainFormattingWritesThem) {
    constexpr std::uint32_t kSeed = 29;
    SCOPED_TRACE("seed " + std::to_string(kSeed));
    std::mt19937 random(kSeed);
    // The whole 32-bit range, so negative numbers and the longest ones occur. The minimum is
    // spelled as a subtraction because 2147483648 does not fit an int literal.
    std::uniform_int_distribution<std::int32_t> coordinate(-2147483647 - 1, 2147483647);
    std::uniform_int_distribution<int> count(1, 3);
    // At least one point, which plainGeoJson relies on to close a ring.
    std::uniform_int_distribution<int> points(1, 9000);
    std::vector<PolygonRows> rows;
    // About 20 MB of text: the writer's buffer is written many times, mid-ring.
    for (std::int32_t label = 1; label <= 200; ++label) {
        // Piece numbers run up to 3999999999, past the largest signed 32-bit value, so formatting
        // them as signed would show as a difference.
        PolygonRows row{label, static_cast<std::uint32_t>(random() % 4000000000U), {}};
        row.parts.resize(static_cast<std::size_t>(count(random)));
        for (auto& part : row.parts) {
            part.resize(static_cast<std::size_t>(count(random)));
            for (auto& ring : part) {
                ring.resize(static_cast<std::size_t>(points(random)));
                // The order in which the two arguments are drawn is unspecified, which does no
                // harm: both texts are made from the same polygons.
                for (Point& p : ring) p = Point(coordinate(random), coordinate(random));
            }
        }
        rows.push_back(std::move(row));
    }
    const LabelPolygons polygons = polygonsOf(rows);
    EXPECT_EQ(plainGeoJson(polygons), geoJsonOf(polygons));
}

}  // namespace
}  // namespace salient
