// The label images of label_images.hpp, drawn with OpenCV.
#include "support/label_images.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <limits>
#include <opencv2/imgproc.hpp>
#include <random>
#include <vector>

namespace salient::testing {

// Fills a fresh CV_32S matrix by one rule per function, from stripes and rings computed pixel by
// pixel to a spiral drawn by a walk and pieces cut from noise. The functions do not call each
// other, and the random ones take a seed so that a picture can be repeated. Only otsuLabels
// reaches shared state, as it sets OpenCV's default generator for the calling thread. A stripe or
// ring width is a divisor and must not be zero.
cv::Mat stripeLabels(int rows, int cols, int width, Stripes way) {
    cv::Mat labels(rows, cols, CV_32S);
    for (int y = 0; y < rows; ++y) {
        auto* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < cols; ++x) {
            const int along = way == Stripes::kColumns ? x : way == Stripes::kRows ? y : x + y;
            row[x] = 1 + along / width;
        }
    }
    return labels;
}

// The cell side is the root of the area per disc: 100 x 100 with 4 discs gives 50, so 2 cells
// across and 2 down. A count of 0 divides by 1 instead and leaves only background.
cv::Mat discLabels(int rows, int cols, int count, std::uint32_t seed) {
    cv::Mat labels = cv::Mat::zeros(rows, cols, CV_32S);
    // A grid of near-square cells, one disc in each of the first `count`.
    const double cell =
        std::sqrt(static_cast<double>(rows) * cols / static_cast<double>(std::max(count, 1)));
    const int across = std::max(1, static_cast<int>(cols / cell));
    const int down = std::max(1, (count + across - 1) / across);
    const double cellWidth = static_cast<double>(cols) / across;
    const double cellHeight = static_cast<double>(rows) / down;
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int k = 0; k < count; ++k) {
        const double side = std::min(cellWidth, cellHeight);
        // A side of 50 gives a radius from 14 to just under 20. In tiny cells it is held at 0,
        // which still draws one pixel.
        const double radius = std::max(0.0, side * (0.3 + 0.12 * unit(random)) - 1);
        // The centre shifts by at most half of this, so unless the radius was held at 0 the disc
        // stays inside its cell.
        const double slack = side / 2 - radius - 1;
        const int column = k % across;
        const int row = k / across;
        const double cx = (column + 0.5) * cellWidth + slack * (unit(random) - 0.5);
        const double cy = (row + 0.5) * cellHeight + slack * (unit(random) - 0.5);
        cv::circle(labels, {static_cast<int>(cx), static_cast<int>(cy)}, static_cast<int>(radius),
                   k + 1, cv::FILLED);
    }
    return labels;
}

// In a 5 x 5 image with width 1 the border gets label 1 and the centre, 2 pixels from each side,
// label 3.
cv::Mat ringLabels(int rows, int cols, int width) {
    cv::Mat labels(rows, cols, CV_32S);
    for (int y = 0; y < rows; ++y) {
        auto* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < cols; ++x) {
            const int fromBorder = std::min({x, y, cols - 1 - x, rows - 1 - y});
            row[x] = 1 + fromBorder / width;
        }
    }
    return labels;
}

// Labels count up in row order, so rows x cols must fit in 32 signed bits.
cv::Mat pixelLabels(int rows, int cols) {
    cv::Mat labels(rows, cols, CV_32S);
    std::int32_t next = 1;
    for (int y = 0; y < rows; ++y) {
        auto* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < cols; ++x) row[x] = next++;
    }
    return labels;
}

cv::Mat oppositeCornerLabels(int rows, int cols) {
    cv::Mat labels(rows, cols, CV_32S);
    const auto total = static_cast<std::int64_t>(rows) * cols;
    // One pointer walks all rows, which needs a matrix without gaps between them, as a newly
    // allocated one is.
    auto* pixels = labels.ptr<std::int32_t>(0);
    // Rounding up takes in the middle pixel of an odd total: of 5 pixels, k = 2 writes index 2
    // twice, and label 3 has that pixel alone.
    for (std::int64_t k = 0; k < (total + 1) / 2; ++k) {
        pixels[k] = static_cast<std::int32_t>(k + 1);
        pixels[total - 1 - k] = static_cast<std::int32_t>(k + 1);
    }
    return labels;
}

cv::Mat checkerboardLabels(int rows, int cols) {
    cv::Mat labels(rows, cols, CV_32S);
    for (int y = 0; y < rows; ++y) {
        auto* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < cols; ++x) row[x] = 1 + (x + y) % 2;
    }
    return labels;
}

// Needs at least one pixel, since the start is written unchecked. A 5 x 5 walk ends at (2, 2).
cv::Mat spiralLabels(int rows, int cols) {
    cv::Mat labels(rows, cols, CV_32S, cv::Scalar(2));
    // Walks inwards along the sides, turning right where the next step would come within a pixel
    // of the spiral already drawn.
    int x = 0;
    int y = 0;
    int dx = 1;
    int dy = 0;
    const auto drawn = [&](int px, int py) {
        return px >= 0 && py >= 0 && px < cols && py < rows && labels.at<std::int32_t>(py, px) == 1;
    };
    const auto free = [&](int px, int py) {
        if (px < 0 || py < 0 || px >= cols || py >= rows || drawn(px, py)) return false;
        // The step ahead must not touch the spiral but through the pixel it comes from.
        const int ax = px + dx;
        const int ay = py + dy;
        // Looks at the pixel ahead and the two beside it, in the current direction, which the
        // lambda sees by reference.
        return !drawn(ax, ay) && !drawn(ax + dy, ay + dx) && !drawn(ax - dy, ay - dx);
    };
    labels.at<std::int32_t>(0, 0) = 1;
    for (int turnsWithoutStep = 0; turnsWithoutStep < 2;) {
        if (free(x + dx, y + dy)) {
            x += dx;
            y += dy;
            labels.at<std::int32_t>(y, x) = 1;
            turnsWithoutStep = 0;
        } else {
            // (dx, dy) becomes (-dy, dx): right, down, left, up. Two turns in a row without a step
            // end the walk.
            const int turned = dx;
            dx = -dy;
            dy = turned;
            ++turnsWithoutStep;
        }
    }
    return labels;
}

cv::Mat nestedRingLabels(int rows, int cols) {
    cv::Mat labels(rows, cols, CV_32S);
    for (int y = 0; y < rows; ++y) {
        auto* row = labels.ptr<std::int32_t>(y);
        for (int x = 0; x < cols; ++x) {
            const int fromBorder = std::min({x, y, cols - 1 - x, rows - 1 - y});
            row[x] = fromBorder % 2 == 0 ? 1 : 0;
        }
    }
    return labels;
}

cv::Mat discTilingLabels(int rows, int cols, int count, double radius, std::uint32_t seed) {
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> across(0.0, cols);
    std::uniform_real_distribution<double> down(0.0, rows);
    std::vector<cv::Point2d> seeds(static_cast<std::size_t>(std::max(count, 0)));
    for (cv::Point2d& centre : seeds) centre = {across(random), down(random)};
    cv::Mat labels = cv::Mat::zeros(rows, cols, CV_32S);
    for (int y = 0; y < rows; ++y) {
        for (int x = 0; x < cols; ++x) {
            // Starting at the squared radius with a strict comparison leaves pixels exactly
            // `radius` away as background and gives ties to the earlier seed.
            double best = radius * radius;
            for (std::size_t k = 0; k < seeds.size(); ++k) {
                const double ex = seeds[k].x - x;
                const double ey = seeds[k].y - y;
                if (ex * ex + ey * ey < best) {
                    best = ex * ex + ey * ey;
                    labels.at<std::int32_t>(y, x) = static_cast<std::int32_t>(k + 1);
                }
            }
        }
    }
    return labels;
}

cv::Mat otsuLabels(int rows, int cols, double blur, std::uint32_t seed) {
    cv::Mat noise(rows, cols, CV_32F);
    cv::theRNG().state = seed;
    cv::randu(noise, 0.0, 1.0);
    cv::GaussianBlur(noise, noise, cv::Size(), blur);
    cv::Mat grey;
    // Otsu's method does not take the float noise, so it is stretched to 8 bits first.
    cv::normalize(noise, grey, 0, 255, cv::NORM_MINMAX, CV_8U);
    cv::Mat binary;
    // The threshold of 0 is ignored under THRESH_OTSU; the 1 becomes the label.
    cv::threshold(grey, binary, 0, 1, cv::THRESH_BINARY | cv::THRESH_OTSU);
    cv::Mat labels;
    binary.convertTo(labels, CV_32S);
    return labels;
}

}  // namespace salient::testing
